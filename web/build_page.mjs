// Makes the page: one HTML file that holds the module (with its wasm),
// the examples, the page's scripts and its style, so that it works opened
// from disk as well as from any server. Nothing is fetched. The editor is
// CodeMirror, bundled here with esbuild from web/node_modules when `npm
// ci` has put them there; otherwise the page gets the plain editor.
//   node web/build_page.mjs --module rarizav_web.js --examples examples --out index.html [--editor plain]
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const source = (name) => fs.readFileSync(path.join(here, 'src', name), 'utf8');

const settings = {};
for (let k = 2; k < process.argv.length; k += 2) settings[process.argv[k].replace(/^--/, '')] = process.argv[k + 1];
for (const needed of ['module', 'examples', 'out'])
  if (!settings[needed]) throw new Error(`build_page: --${needed} is missing`);

async function editorScript() {
  if (settings.editor === 'plain') return source('editor_plain.js');
  let esbuild;
  try {
    esbuild = await import('esbuild');
  } catch {
    console.log('Page editor: esbuild and CodeMirror are not installed (npm ci in web/); a plain text area');
    return source('editor_plain.js');
  }
  const built = await esbuild.build({
    entryPoints: [path.join(here, 'src', 'editor_codemirror.js')],
    bundle: true, minify: true, format: 'iife', write: false, legalComments: 'eof',
    target: ['es2020'], logLevel: 'warning',
  });
  console.log('Page editor: CodeMirror, bundled');
  return built.outputFiles[0].text;
}

// Text for inside <script>: nothing in it may end the element.
const inScript = (text) => text.replace(/<\/(script)/gi, '<\\/$1').replace(/<!--/g, '<\\!--');

const examples = {};
for (const file of fs.readdirSync(settings.examples).sort())
  if (file.endsWith('.qxs')) examples[file.slice(0, -4)] = fs.readFileSync(path.join(settings.examples, file), 'utf8');

const parts = {
  STYLE: source('page.css').replace(/<\/(style)/gi, '<\\/$1'),
  MODULE: inScript(fs.readFileSync(settings.module, 'utf8')),
  EXAMPLES: 'globalThis.RARIZAV_EXAMPLES = ' + JSON.stringify(examples).replace(/</g, '\\u003c') + ';',
  SIMULATOR: inScript(source('simulator.cjs')),
  EDITOR: inScript(await editorScript()),
  PAGE: inScript(source('page.js')),
};
const template = source('page.html');
for (const name of Object.keys(parts))
  if (!template.includes(`/*${name}*/`)) throw new Error(`build_page: page.html has no /*${name}*/`);
// One pass, so that no part's own text is taken for a mark.
const page = template.replace(/\/\*([A-Z]+)\*\//g, (mark, name) => (name in parts ? parts[name] : mark));
const temporary = settings.out + '.part';
fs.writeFileSync(temporary, page);
fs.renameSync(temporary, settings.out);
