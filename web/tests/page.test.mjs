// The page in Chromium, against the native programs: the same runs give
// the same bytes and the same picture. Settings (from the environment):
//   RARIZAV_PAGE     the page, build-web/web/index.html
//   RARIZAV_NATIVE   the native simulator; QXOAS the native assembler
//   RARIZAV_EXAMPLES the examples folder
//   CHROMIUM         the browser (else chromium, chromium-browser or
//                    google-chrome, found on PATH)
// Run with: node --test web/tests/
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { pathToFileURL } from 'node:url';

import { chromium } from 'playwright-core';
import { PNG } from 'pngjs';

const setting = (name) => {
  if (!process.env[name]) throw new Error(`the page tests need ${name} in the environment`);
  return process.env[name];
};
const pagePath = setting('RARIZAV_PAGE');
const native = setting('RARIZAV_NATIVE');
const qxoas = setting('QXOAS');
const examplesFolder = setting('RARIZAV_EXAMPLES');
const pageUrl = pathToFileURL(pagePath).href;

function findBrowser() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const folder of (process.env.PATH || '').split(path.delimiter))
    for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
      const candidate = path.join(folder, name);
      if (fs.existsSync(candidate)) return candidate;
    }
  throw new Error('no Chromium on PATH; name it in CHROMIUM');
}

// A folder with the source `name`.qxs, assembled by the native assembler.
function nativeProgram(name, source) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'rarizav-page-'));
  fs.writeFileSync(path.join(folder, name + '.qxs'), source);
  execFileSync(qxoas, [name + '.qxs'], { cwd: folder });
  return folder;
}

// The native simulator run as the page runs it: `words` before the
// object file NAME.qxo and `args` after it, in the program's folder.
function nativeRun(name, source, words, { input = '', environment = {}, args = [] } = {}) {
  const folder = nativeProgram(name, source);
  const r = spawnSync(native, [...words, name + '.qxo', ...args], {
    cwd: folder, input, env: { ...process.env, RARIZAV_HEADLESS: '1', ...environment },
  });
  return { out: r.stdout.toString(), err: r.stderr.toString(), code: r.status, folder };
}

const example = (name) => fs.readFileSync(path.join(examplesFolder, name + '.qxs'), 'utf8');

let browser;
before(async () => {
  browser = await chromium.launch({
    executablePath: findBrowser(),
    args: ['--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update',
      '--disable-sync'],
  });
});
after(async () => { await browser.close(); });

async function openPage(query = '') {
  const page = await browser.newPage({ viewport: { width: 1400, height: 1000 } });
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  page.errors = errors;
  await page.goto(pageUrl + query);
  await page.evaluate(() => globalThis.rarizavPage.ready);
  return page;
}

const state = (page) => page.getAttribute('#status', 'data-state');
async function waitFor(page, wanted) {
  await page.waitForFunction((w) => w.includes(document.getElementById('status').dataset.state), wanted,
    { timeout: 60000 });
}
async function ended(page) {
  await waitFor(page, ['ended']);
  return Number(await page.getAttribute('#status', 'data-exit-code'));
}
const text = (page, id) => page.evaluate((i) => document.getElementById(i).textContent, id);

async function setSource(page, name, source) {
  await page.evaluate(([n, s]) => globalThis.rarizavPage.setSource(s, n), [name, source]);
}
// A click on the number of source line `line`: a breakpoint there.
async function clickLineNumber(page, line) {
  await page.locator('.cm-lineNumbers .cm-gutterElement', { hasText: new RegExp(`^${line}$`) }).click();
}
const currentLine = (page) => page.evaluate(() => {
  const lines = [...document.querySelectorAll('#editor .cm-line')];
  const k = lines.findIndex((l) => l.classList.contains('current-instruction'));
  return k + 1;
});

describe('the page', () => {
  test('opens, assembles and runs hello with Run, from disk', async () => {
    const page = await openPage();
    assert.equal(await state(page), 'idle');
    assert.equal(await page.evaluate(() => globalThis.rarizavPage.editor.kind), 'codemirror');
    await page.click('#run');
    assert.equal(await ended(page), 0);
    assert.equal(await text(page, 'stdout'), 'Hello, world!\n');
    assert.equal(await text(page, 'stderr'), '');
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test('is the same page from a static web server', async () => {
    const folder = path.dirname(pagePath);
    const server = http.createServer((request, response) => {
      const file = path.join(folder, path.basename(new URL(request.url, 'http://x').pathname) || 'index.html');
      if (!fs.existsSync(file)) { response.writeHead(404); response.end(); return; }
      response.writeHead(200, { 'Content-Type': 'text/html' });
      response.end(fs.readFileSync(file));
    });
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
    const page = await browser.newPage();
    await page.goto(`http://127.0.0.1:${server.address().port}/index.html?example=hello&run`);
    assert.equal(await ended(page), 0);
    assert.equal(await text(page, 'stdout'), 'Hello, world!\n');
    await page.close();
    server.close();
  });

  // The automation address against the native program, byte for byte:
  // traces, statistics, the register stack's notes, listings, the profile.
  // With arguments and standard input too: a program that reads its
  // console, the debugger reading its commands from standard input under
  // -i, and files opened in the page's own folder.
  const runs = [
    ['hello', '-t5 -s'],
    ['calls', '-t99 -r -l -s'],
    ['float', '-t1 -e'],
    ['trip', '-v'],
    ['sum', '-P -L2'],
    ['tour', '-t20 -s -l0'],
    ['reverse', '-s', { input: 'one\ntwo\nthree' }],
    ['sum', '-i', { input: 'n\nn\n$0\nc\n' }],
    ['copy', '-t40', { args: 'copy.qxs copied.txt' }],
  ];
  for (const [name, options, { input = '', args = '' } = {}] of runs) {
    test(`runs ${name} with ${options}${args ? ' ' + args : ''} as the command line does`, async () => {
      const expected = nativeRun(name, example(name), options.split(' '), { input, args: args ? args.split(' ') : [] });
      const query = `?example=${name}&options=${encodeURIComponent(options)}&args=${encodeURIComponent(args)}` +
        `&stdin=${encodeURIComponent(input)}&run`;
      const page = await openPage(query);
      assert.equal(await ended(page), expected.code);
      assert.equal(await text(page, 'stdout'), expected.out);
      assert.equal(await text(page, 'stderr'), expected.err);
      assert.equal(await page.inputValue('#options'), options);
      await page.close();
    });
  }

  test("draws life's last generation pixel for pixel as the native picture", async () => {
    const expected = nativeRun('life', example('life'), [], { environment: { RARIZAV_PNG: 'life.png' } });
    assert.equal(expected.code, 0, expected.err);
    const png = PNG.sync.read(fs.readFileSync(path.join(expected.folder, 'life.png')));
    assert.equal(png.width, 320);
    assert.equal(png.height, 240);
    const page = await openPage('?example=life&run');
    assert.equal(await ended(page), 0);
    const shown = await page.evaluate(() => {
      const canvas = document.getElementById('screen');
      const data = canvas.getContext('2d').getImageData(0, 0, 320, 240).data;
      return { width: canvas.width, height: canvas.height, style: canvas.style.width,
               pixels: Array.from({ length: 320 * 240 }, (_, k) => data[4 * k]) };
    });
    assert.equal(shown.width, 320);
    assert.equal(shown.height, 240);
    assert.equal(Number.parseInt(shown.style, 10) % 320, 0, 'scaled by a whole number');
    let white = 0, differing = 0;
    for (let k = 0; k < 320 * 240; k++) {
      if (png.data[4 * k] === 255) white++;
      if (shown.pixels[k] !== png.data[4 * k]) differing++;
    }
    assert.ok(white > 0, 'the picture shows cells');
    assert.equal(differing, 0);
    await page.close();
  });

  test('steps as the debugger\'s n does, shows the line of the next instruction, and takes commands', async () => {
    const source = example('sum');
    const expected = nativeRun('sum', source, ['-i'], { input: 'n\nn\nn\nn\n$0\nrL\nq\n' });
    const page = await openPage();
    await setSource(page, 'sum', source);
    await page.click('#step');  // starts the run, at the prompt before the first instruction
    await waitFor(page, ['prompt']);
    assert.equal(await currentLine(page), 9);  // Main SETL $0,0
    for (let k = 0; k < 4; k++) {
      await page.click('#step');
      await waitFor(page, ['prompt']);
    }
    // The inserted UNSAVE, SETL, SETL, ADD: the SUB is next.
    assert.equal(await currentLine(page), 12);
    assert.match(await text(page, 'registers'), /\$0 +#0000000000000064/);
    assert.match(await text(page, 'trace'), /qoxu> n\n/);
    for (const command of ['$0', 'rL']) {
      await page.fill('#debugger-command', command);
      await page.press('#debugger-command', 'Enter');
      await waitFor(page, ['prompt']);
    }
    await page.click('#quit');
    assert.equal(await ended(page), 0);
    assert.equal(await text(page, 'stdout'), expected.out);
    await page.close();
  });

  test('cuts a long display short at the prompt, and the run goes on after it', async () => {
    const page = await openPage('?example=sum');
    await page.click('#step');
    await waitFor(page, ['prompt']);
    for (const command of ['M2000000000000000', '+2000000000']) {
      await page.fill('#debugger-command', command);
      await page.press('#debugger-command', 'Enter');
      await waitFor(page, ['prompt']);
    }
    // Two thousand million octabytes asked for; a megabyte or so shown.
    const shown = (await text(page, 'trace')).length;
    assert.ok(shown > 1 << 20 && shown < 2 << 20, String(shown));
    await page.click('#continue');
    await waitFor(page, ['prompt']);
    assert.match(await text(page, 'status'), /halted/);
    assert.match(await text(page, 'stdout'), /qoxu> 5050\n/);
    await page.close();
  });

  test("steps over calls and finishes subroutines as the debugger's o and f do", async () => {
    const source = example('calls');
    const expected = nativeRun('calls', source, ['-i'], { input: 'o\no\no\no\no\nf\nq\n' });
    const page = await openPage();
    await setSource(page, 'calls', source);
    await page.click('#step');
    await waitFor(page, ['prompt']);
    for (const button of ['#over', '#over', '#over', '#over', '#over', '#finish']) {
      await page.click(button);
      await waitFor(page, ['prompt', 'ended']);
    }
    await page.click('#quit');
    assert.equal(await ended(page), 0);
    assert.equal(await text(page, 'stdout'), expected.out);
    await page.close();
  });

  test('stops at a breakpoint set by clicking a line, again on Continue, and runs on once it is cleared', async () => {
    // The SUB's trace lines of its first two passes, as the native -t2 prints them.
    const traced = nativeRun('sum', example('sum'), ['-t2']).out.split('\n')
      .filter((line) => line.includes(' 000000000000010c: ')).map((line) => line + '\n');
    assert.equal(traced.length, 2);
    const page = await openPage();
    await setSource(page, 'sum', example('sum'));
    await clickLineNumber(page, 12);  // SUB $1,$1,1 in the loop
    await page.click('#run');
    await waitFor(page, ['prompt']);
    // The SUB was performed and traced; the PBP is next, on line 13.
    assert.equal(await currentLine(page), 13);
    assert.ok((await text(page, 'trace')).includes(traced[0]));
    assert.match(await text(page, 'registers'), /\$0 +#0000000000000064/);  // 100
    assert.match(await text(page, 'registers'), /\$1 +#0000000000000063/);  // 99
    await page.click('#continue');
    await waitFor(page, ['prompt']);
    assert.ok((await text(page, 'trace')).includes(traced[1]));
    assert.match(await text(page, 'registers'), /\$0 +#00000000000000c7/);  // 199
    await clickLineNumber(page, 12);  // cleared
    await page.click('#continue');
    // Without -i the halt ends the run.
    assert.equal(await ended(page), 0);
    assert.match(await text(page, 'stdout'), /^5050\n/m);
    assert.equal((await text(page, 'trace')).split(' 000000000000010c: ').length - 1, 2);
    await page.close();
  });

  test('Stop interrupts an endless loop without the page ever freezing', async () => {
    const loop = [
      '        LOC     #100',
      'Main    GETA    $255,ready',
      '        TRAP    0,Fputs,StdOut',
      'loop    JMP     loop',
      'ready   BYTE    "ready",10,0', ''].join('\n');
    const page = await openPage();
    await setSource(page, 'loop', loop);
    await page.click('#run');
    await page.waitForFunction(() => document.getElementById('stdout').textContent === 'ready\n');
    // The page answers while the loop runs: every check below is a round
    // trip through its event loop.
    for (let k = 0; k < 5; k++) {
      const began = Date.now();
      assert.equal(await state(page), 'running');
      assert.ok(Date.now() - began < 5000, 'the page answered while the loop ran');
      await page.waitForTimeout(100);
    }
    await page.click('#stop');
    await waitFor(page, ['prompt']);
    // The run stopped at an instruction's end, the jump next.
    assert.equal(await text(page, 'stdout'), 'ready\n');
    assert.equal(await currentLine(page), 4);
    assert.match(await text(page, 'status'), /next instruction at #0000000000000108/);
    // Quit at the prompt, as q there: the prompt was shown for it.
    await page.click('#quit');
    assert.equal(await ended(page), 0);
    assert.equal(await text(page, 'stdout'), 'ready\nqoxu> ');

    // A breakpoint set while the loop runs stops it too.
    await page.click('#run');
    await page.waitForFunction(() => document.getElementById('stdout').textContent === 'ready\n');
    assert.equal(await state(page), 'running');
    await clickLineNumber(page, 4);
    await waitFor(page, ['prompt']);
    assert.equal(await currentLine(page), 4);
    assert.match(await text(page, 'trace'), /: f0000000 \(JMP\) -> #108\n/);
    await page.click('#quit');
    assert.equal(await ended(page), 0);
    await page.close();
  });

  test('works with the plain editor of a build without CodeMirror', async () => {
    const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'rarizav-page-'));
    const plain = path.join(folder, 'index.html');
    execFileSync(process.execPath, [path.join(import.meta.dirname, '..', 'build_page.mjs'),
      '--module', path.join(path.dirname(pagePath), 'rarizav_web.js'), '--examples', examplesFolder,
      '--out', plain, '--editor', 'plain']);
    const page = await browser.newPage({ viewport: { width: 1400, height: 1000 } });
    await page.goto(pathToFileURL(plain).href + '?example=sum');
    await page.evaluate(() => globalThis.rarizavPage.ready);
    assert.equal(await page.evaluate(() => globalThis.rarizavPage.editor.kind), 'plain');
    await page.locator('.plain-numbers div[data-line="12"]').click();
    await page.click('#run');
    await waitFor(page, ['prompt']);
    assert.match(await text(page, 'registers'), /\$1 +#0000000000000063/);  // 99, after the first SUB
    assert.equal(await page.locator('.plain-numbers .current-instruction').getAttribute('data-line'), '13');
    await page.click('#quit');
    assert.equal(await ended(page), 0);
    await page.close();
  });

  test("shows a bad source's messages as the assembler does, and a click goes to the line", async () => {
    const bad = ['        LOC     #100', 'Main    SETL    $0,1', '        FROB    $1,$2', '        ADD     $0,$0,',
      '        JMP     nowhere', '        TRAP    0,Halt,0', ''].join('\n');
    const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'rarizav-page-'));
    fs.writeFileSync(path.join(folder, 'bad.qxs'), bad);
    const assembler = spawnSync(qxoas, ['bad.qxs'], { cwd: folder });
    assert.equal(assembler.status, 1);
    const page = await openPage();
    await setSource(page, 'bad', bad);
    await page.click('#assemble');
    const items = page.locator('#messages li');
    const shown = await items.evaluateAll((list) => list.map((li) => li.querySelector('pre').textContent + '\n'));
    assert.equal(shown.join(''), assembler.stderr.toString());
    const lines = await items.evaluateAll((list) => list.map((li) => Number(li.dataset.line)));
    assert.ok(lines.length >= 2);
    await items.nth(1).click();
    const selected = await page.evaluate(() => {
      const v = globalThis.rarizavPage.editor.view;
      return v.state.doc.lineAt(v.state.selection.main.head).number;
    });
    assert.equal(selected, lines[1]);
    assert.equal(await page.locator('#editor .error-line').count(), new Set(lines).size);
    // Run refuses the source too, and says why.
    await page.click('#run');
    assert.match(await text(page, 'status'), /errors? in the source/);
    assert.equal(await text(page, 'stdout'), '');
    await page.close();
  });
});
