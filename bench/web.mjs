// The page's speed against the native program's, paired in one run:
//   node bench/web.mjs [build-dir [build-web-dir [rounds]]]
// For each of the bench loop and the float loop, each round runs the
// native program and the page (in Debian's Chromium, found on PATH or
// named in CHROMIUM) at two run lengths, in turn, and takes the time of
// one instruction from the difference, so that start-up cancels; it
// prints the medians over the rounds of the native and the page's
// nanoseconds per instruction and of their ratio. Then the page's size,
// gzipped, and the time from opening the page to the first output of the
// run its address asks for (hello), the median of as many openings.
// The page tools come from web/node_modules (npm ci in web/).
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import zlib from 'node:zlib';

const here = path.dirname(new URL(import.meta.url).pathname);
const [build = path.join(here, '../build'), buildWeb = path.join(here, '../build-web'), roundsText = '5'] =
  process.argv.slice(2);
const rounds = Number(roundsText);
const { chromium } = createRequire(path.join(here, '../web/package.json'))('playwright-core');

const native = path.resolve(build, 'rarizav');
const qxoas = path.resolve(build, 'qxoas');
const pagePath = path.resolve(buildWeb, 'web/index.html');
const work = fs.mkdtempSync('/tmp/rarizav-bench-web-');

const browserPath = process.env.CHROMIUM ||
  ['chromium', 'chromium-browser', 'google-chrome'].flatMap((n) => (process.env.PATH || '').split(':').map((d) => path.join(d, n)))
    .find((p) => fs.existsSync(p));
const browser = await chromium.launch({ executablePath: browserPath,
  args: ['--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync'] });

const count = (out) => Number(/^ {2}(\d+) instructions?,/m.exec(out)[1]);
const median = (list) => { const s = [...list].sort((a, b) => a - b); const m = s.length >> 1; return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2; };

function nativeRun(name, n) {
  const began = process.hrtime.bigint();
  const r = spawnSync(native, ['-s', name + '.qxo', String(n)], { cwd: work, env: { ...process.env, RARIZAV_HEADLESS: '1' } });
  const seconds = Number(process.hrtime.bigint() - began) / 1e9;
  return { seconds, instructions: count(r.stdout.toString()) };
}

const page = await browser.newPage();
await page.goto(pathToFileURL(pagePath).href);
await page.evaluate(() => globalThis.rarizavPage.ready);
async function webRun(name, source, n) {
  const [milliseconds, out] = await page.evaluate(async ([s, nm, words]) => {
    const p = globalThis.rarizavPage;
    p.setSource(s, nm);
    document.getElementById('options').value = '-s';
    document.getElementById('args').value = words;
    const began = performance.now();
    await p.runAsCommandLine();
    return [performance.now() - began, document.getElementById('stdout').textContent];
  }, [source, name, String(n)]);
  return { seconds: milliseconds / 1000, instructions: count(out) };
}

const workloads = [['loop', 20000000, 2000000], ['float', 10000000, 1000000]];
for (const [name, long, short] of workloads) {
  const source = fs.readFileSync(path.join(here, name + '.qxs'), 'utf8');
  fs.writeFileSync(path.join(work, name + '.qxs'), source);
  spawnSync(qxoas, [name + '.qxs'], { cwd: work });
  const nativeTimes = [], webTimes = [], ratios = [];
  for (let k = 0; k < rounds; k++) {
    const perInstruction = (a, b) => (a.seconds - b.seconds) / (a.instructions - b.instructions) * 1e9;
    const n = perInstruction(nativeRun(name, long), nativeRun(name, short));
    const w = perInstruction(await webRun(name, source, long), await webRun(name, source, short));
    nativeTimes.push(n); webTimes.push(w); ratios.push(w / n);
  }
  console.log(`${name}: native ${median(nativeTimes).toFixed(2)} ns, page ${median(webTimes).toFixed(2)} ns an instruction; ` +
    `page over native ${median(ratios).toFixed(2)} (rounds: ${ratios.map((r) => r.toFixed(2)).join(' ')})`);
}
await page.close();

const html = fs.readFileSync(pagePath);
console.log(`page: ${html.length} bytes, ${zlib.gzipSync(html, { level: 9 }).length} gzipped`);

const openings = [];
for (let k = 0; k < rounds; k++) {
  const p = await browser.newPage();
  await p.goto(pathToFileURL(pagePath).href + '?example=hello&run');
  await p.waitForFunction(() => document.getElementById('status').dataset.state === 'ended');
  openings.push(await p.evaluate(() => globalThis.rarizavPage.firstOutputAt));
  await p.close();
}
console.log(`opening to the first output: ${median(openings).toFixed(0)} ms (median; ${openings.map((t) => t.toFixed(0)).join(' ')})`);
await browser.close();
fs.rmSync(work, { recursive: true, force: true });
