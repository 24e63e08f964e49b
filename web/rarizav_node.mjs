// The web build's module run as the command line, under node: the same
// module that the page holds (build-web/web/rarizav_web.js), driven
// through the same JavaScript (src/simulator.cjs), with the host's files
// at their own paths. The end-to-end tests run it in place of the native
// program:
//   node --no-experimental-fetch web/rarizav_node.mjs MODULE.js [options] prog [args...]
// Standard input is read to its end before the run starts. The slice of
// instructions between two returns to JavaScript is RARIZAV_WEB_SLICE
// (default 100000), small enough that the tests cross many slices.
import fs from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';

import simulator from './src/simulator.cjs';

const { Simulator, output } = simulator;

const [modulePath, ...words] = process.argv.slice(2);
const factory = createRequire(import.meta.url)(path.resolve(modulePath));
// The environment before the module's C library reads it.
const sim = await Simulator.load(factory, { preRun: [(m) => Object.assign(m.ENV, process.env)] });
const { FS } = sim.m;

// The host's folders at their own paths: every top-level folder but the
// ones the module keeps for itself.
const own = new Set(['dev', 'proc', 'sys']);
const nodefs = FS.filesystems.NODEFS;
for (const entry of fs.readdirSync('/', { withFileTypes: true })) {
  if (own.has(entry.name)) continue;
  let folder = entry.isDirectory();
  if (entry.isSymbolicLink()) {
    try { folder = fs.statSync('/' + entry.name).isDirectory(); } catch { folder = false; }
  }
  if (!folder) continue;
  const at = '/' + entry.name;
  try { FS.mkdir(at); } catch { /* the module has it already */ }
  FS.mount(nodefs, { root: at }, at);
}
FS.chdir(process.cwd());

let input = Buffer.alloc(0);
try { input = fs.readFileSync(0); } catch { /* no standard input */ }

// All of it, waiting while a pipe is full; false when the stream refuses
// the bytes (a full device, a closed descriptor).
function writeAll(fd, bytes) {
  for (let done = 0; done < bytes.length;) {
    try {
      done += fs.writeSync(fd, bytes, done);
    } catch (e) {
      if (e.code !== 'EAGAIN') return false;
      Atomics.wait(new Int32Array(new SharedArrayBuffer(4)), 0, 0, 1);
    }
  }
  return true;
}

const session = sim.session({
  commandsFromInput: true,
  onOutput: (kind, bytes) => writeAll(kind === output.error ? 2 : 1, bytes),
});
session.setInput(input);
const slice = Number(process.env.RARIZAV_WEB_SLICE) || 100000;
let report = session.start(words);
while (report.state !== 'ended') report = session.run(slice);
process.exitCode = report.code & 0xff;
