// The page: the editor, the assembler's messages, a run in slices with
// Run, Step, Step over, Finish, Continue, Stop and Quit, the program's input and output, the
// frame buffer, the registers and memory at each stop, breakpoints on
// source lines, and the command line's options as controls.
//
// Address for automation: index.html?example=NAME&options=OPTS&args=ARGS&stdin=TEXT&run
// loads examples/NAME.qxs, assembles it and runs it as the command line
// would with the option words OPTS (its debugger, with -i, reads its
// commands from TEXT); the element #stdout then holds its standard output
// exactly, and #status has data-state="ended" and data-exit-code.
(function () {
'use strict';

const { Simulator, output, breakpoint } = globalThis.RarizavSimulator;
const examples = globalThis.RARIZAV_EXAMPLES;
const $ = (id) => document.getElementById(id);
const encoder = new TextEncoder();

// The folder of the page's files: sources, object files and whatever the
// programs write; it lasts as long as the page.
const folder = '/run';
// A slice of a run takes about this long before the page gets control back.
const sliceMilliseconds = 12;
// A debugger command (a display of many items) that runs this long, or
// writes this much, is cut short as the interrupt key cuts it: the page
// cannot take a click meanwhile, nor show text without end.
const commandMilliseconds = 3000;
const commandBytes = 1 << 20;

const specialNames = ['rB', 'rD', 'rE', 'rH', 'rJ', 'rM', 'rR', 'rBB', 'rC', 'rN', 'rO', 'rS', 'rI', 'rT', 'rTT', 'rK',
  'rQ', 'rU', 'rV', 'rG', 'rL', 'rA', 'rF', 'rP', 'rW', 'rX', 'rY', 'rZ', 'rWW', 'rXX', 'rYY', 'rZZ'];
const rL = specialNames.indexOf('rL');
const rG = specialNames.indexOf('rG');

// The command line's options as controls; each edits its word in the
// options line, which stays what the run uses.
const switches = [
  ['-s', 'statistics'], ['-P', 'profile'], ['-r', 'register stack'], ['-v', 'verbose'],
  ['-q', 'quiet'], ['-i', 'interactive'], ['-I', 'interact after halt'],
];
const valued = [
  ['-t', 'trace', '10', 'times each instruction is traced'],
  ['-e', 'trace exceptions', '', 'the exceptions to trace (hexadecimal bits; empty: all)'],
  ['-l', 'list source', '3', 'gaps of at most this many lines are filled'],
  ['-L', 'profile source', '3', 'the profile with source lines, gaps filled as for -l'],
];

let sim = null;
let editor = null;
let session = null;
let state = 'loading';
let budget = 10000;
let commandBegan = null;
let commandWritten = 0;
let sliceTimer = null;
let lastRegisters = null;
let frameDue = false;
// The breakpoints put into the session: line -> address.
let applied = new Map();
// Called at the end of the run (for measurements and tests).
let whenEnded = [];
// When the page first showed output, in milliseconds from its navigation.
let firstOutputAt = null;

// ---------------------------------------------------------------- panes

// A pane holds at most this much text; a run that writes more (a long
// traced run) has the rest dropped, with a line that says so.
const paneCharacters = 32 << 20;
const paneFull = '\n[The rest of this output is not shown: the pane holds 32 MiB.]\n';

function pane(element) {
  const decoder = new TextDecoder();
  return {
    element,
    pending: '',
    held: 0,
    add(bytes) {
      if (this.held > paneCharacters) return;
      const text = decoder.decode(bytes, { stream: true });
      this.held += text.length;
      this.pending += this.held > paneCharacters ? text.slice(0, text.length - (this.held - paneCharacters)) + paneFull : text;
    },
    show() {
      if (!this.pending) return;
      const atEnd = element.scrollTop + element.clientHeight >= element.scrollHeight - 4;
      element.append(this.pending);
      this.pending = '';
      if (atEnd) element.scrollTop = element.scrollHeight;
    },
    clear() { element.textContent = ''; this.pending = ''; this.held = 0; },
  };
}
const panes = { stdout: pane($('stdout')), trace: pane($('trace')), stderr: pane($('stderr')) };

function onOutput(kind, bytes) {
  if (firstOutputAt === null) firstOutputAt = performance.now();
  if (commandBegan !== null) {
    commandWritten += bytes.length;
    if (performance.now() - commandBegan > commandMilliseconds || commandWritten > commandBytes) {
      session.interrupt();
      commandBegan = null;
    }
  }
  if (kind === output.program || kind === output.simulator) panes.stdout.add(bytes);
  if (kind === output.simulator || kind === output.echo) panes.trace.add(bytes);
  if (kind === output.error) panes.stderr.add(bytes);
  return true;
}
const showPanes = () => { for (const p of Object.values(panes)) p.show(); };

// ---------------------------------------------------------------- state

function setState(next, text, code) {
  state = next;
  const status = $('status');
  status.dataset.state = next;
  document.body.dataset.state = next;
  if (code === undefined) delete status.dataset.exitCode; else status.dataset.exitCode = String(code);
  status.textContent = text;
  const live = next === 'running' || next === 'prompt';
  $('run').disabled = next === 'loading' || next === 'running';
  $('assemble').disabled = next === 'loading' || live;
  $('step').disabled = next === 'loading' || next === 'running';
  $('continue').disabled = next !== 'prompt';
  $('over').disabled = next !== 'prompt';
  $('finish').disabled = next !== 'prompt';
  $('stop').disabled = next !== 'running';
  $('quit').disabled = !live;
  $('debugger-command').disabled = next !== 'prompt';
}

// ---------------------------------------------------------------- options

function words(line) { return sim.splitWords(line) || line.split(/\s+/).filter(Boolean); }

function buildOptionControls() {
  const box = $('option-controls');
  for (const [word, label] of switches) {
    const l = document.createElement('label');
    l.innerHTML = `<input type="checkbox" data-word="${word}"> ${word} ${label}`;
    box.append(l);
  }
  for (const [letter, label, initial, title] of valued) {
    const l = document.createElement('label');
    l.title = title;
    l.innerHTML = `<input type="checkbox" data-letter="${letter}"> ${letter} ${label} ` +
      `<input type="text" data-value="${letter}" value="${initial}" spellcheck="false">`;
    box.append(l);
  }
  box.addEventListener('input', (e) => controlChanged(e.target));
  $('options').addEventListener('input', showOptions);
}

function controlChanged(target) {
  const letter = target.dataset.letter || target.dataset.value;
  const word = target.dataset.word;
  let list = words($('options').value);
  if (word) {
    list = list.filter((w) => w !== word);
    if (target.checked) list.push(word);
  } else if (letter) {
    const box = document.querySelector(`input[data-letter="${letter}"]`);
    const value = document.querySelector(`input[data-value="${letter}"]`).value.trim();
    const at = list.findIndex((w) => w.startsWith(letter));
    list = list.filter((w) => !w.startsWith(letter));
    if (target === box || box.checked) {
      box.checked = true;
      list.splice(at < 0 || target === box ? list.length : at, 0, letter + value);
    }
  }
  $('options').value = list.join(' ');
  showOptions();
}

// The controls as the options line says.
function showOptions() {
  const list = words($('options').value);
  for (const box of document.querySelectorAll('#option-controls input[data-word]'))
    box.checked = list.includes(box.dataset.word);
  for (const box of document.querySelectorAll('#option-controls input[data-letter]')) {
    const found = list.find((w) => w.startsWith(box.dataset.letter));
    box.checked = found !== undefined;
    if (found !== undefined) document.querySelector(`input[data-value="${box.dataset.letter}"]`).value = found.slice(2);
  }
  showCommandLine();
}

function programName() { return ($('program-name').value.trim() || 'program').replace(/[^\w.-]/g, '_'); }

function commandWords(extra = []) {
  return [...extra, ...words($('options').value), programName() + '.qxo', ...words($('args').value)];
}

function showCommandLine() {
  const quoted = commandWords().map((w) => (/^[\w@%+=:,./-]+$/.test(w) ? w : `'${w.replace(/'/g, "'\\''")}'`));
  $('command-line').textContent = '$ rarizav ' + quoted.join(' ');
}

// ---------------------------------------------------------------- assembling

// Writes the source beside where the object file goes and assembles it;
// the object file is written too when there are no errors.
function assemble() {
  const { FS } = sim.m;
  const name = programName();
  const text = editor.getText();
  FS.writeFile(`${folder}/${name}.qxs`, text);
  const seconds = Math.floor(FS.stat(`${folder}/${name}.qxs`).mtime.getTime() / 1000);
  const result = sim.assemble(text, name + '.qxs', seconds);
  const list = $('messages');
  list.replaceChildren();
  editor.setErrorLines(result.errors.map((e) => e.line));
  for (const e of result.errors) {
    const item = document.createElement('li');
    item.dataset.line = e.line;
    const shown = document.createElement('pre');
    shown.textContent = e.shown;
    item.append(shown);
    item.title = 'Go to line ' + e.line;
    item.addEventListener('click', () => editor.goToLine(e.line));
    list.append(item);
  }
  if (result.ok) {
    FS.writeFile(`${folder}/${name}.qxo`, result.object);
    const item = document.createElement('li');
    item.className = 'ok';
    item.textContent = `${name}.qxs assembled: ${result.object.length} bytes in ${name}.qxo`;
    list.append(item);
  }
  return result;
}

// ---------------------------------------------------------------- runs

// A fresh simulator for the program. `mode`: 'run' and 'step' wait at the
// debugger's prompt for the page; 'command line' reads the debugger's
// commands from standard input, as the command line does.
function start(mode) {
  stopSlices();
  const assembled = assemble();
  if (!assembled.ok) {
    setState('idle', `${assembled.errors.length} error${assembled.errors.length === 1 ? '' : 's'} in the source`);
    for (const resolve of whenEnded.splice(0)) resolve(null);
    return;
  }
  if (session) session.delete();
  for (const p of Object.values(panes)) p.clear();
  lastRegisters = null;
  const limit = Number($('memory-limit').value) || 0;
  session = sim.session({ commandsFromInput: mode === 'command line', memoryLimitMiB: limit, onOutput });
  session.setInput(encoder.encode($('stdin').value));
  const list = commandWords(mode === 'step' && !words($('options').value).includes('-i') ? ['-i'] : []);
  budget = 10000;
  setState('running', 'Running…');
  let report;
  try { report = session.start(list); } catch (e) { broken(e); return; }
  if (report.state === 'ended') return finished(report);
  applied = new Map();
  if (mode !== 'command line') applyBreakpoints();
  slice();
}

// The editor's breakpoints into the session: the first instruction of
// each marked line gets an execute breakpoint, and an unmarked line loses
// its own. Toggled during a run, they take effect at once.
function applyBreakpoints() {
  if (!session || session.state === 'ended' || state === 'idle' || state === 'ended') return;
  const wanted = new Set(editor.breakpointLines());
  for (const [line, address] of applied)
    if (!wanted.has(line)) { session.setBreakpoint(address, 0); applied.delete(line); }
  for (const line of wanted) {
    if (applied.has(line)) continue;
    const address = session.addressOfLine(line);
    if (address === null) continue;
    session.setBreakpoint(address, breakpoint.execute);
    applied.set(line, address);
  }
}

const channel = new MessageChannel();
channel.port1.onmessage = () => { sliceTimer = null; slice(); };
function scheduleSlice() { if (sliceTimer === null) { sliceTimer = true; channel.port2.postMessage(0); } }
function stopSlices() { sliceTimer = null; }

// A fault inside the module itself (it aborted, or a bug of ours): the
// module cannot be trusted any more, and the page says so.
function broken(error) {
  stopSlices();
  setState('ended', `The simulator failed inside (${error && error.message ? error.message : error}); ` +
    'reload the page to go on.', -1);
  $('run').disabled = $('step').disabled = $('assemble').disabled = true;
  for (const resolve of whenEnded.splice(0)) resolve(null);
}

function slice() {
  if (!session || state !== 'running') return;
  const began = performance.now();
  let report;
  try { report = session.run(budget); } catch (e) { broken(e); return; }
  const took = performance.now() - began;
  // The budget follows the machine's speed, so that a slice stays short.
  if (took > 0) budget = Math.max(1000, Math.min(5e7, Math.round(budget * Math.min(4, sliceMilliseconds / took))));
  else budget = Math.min(5e7, budget * 4);
  showPanes();
  askForFrame();
  if (report.state === 'more') scheduleSlice();
  else if (report.state === 'prompt') atPrompt();
  else finished(report);
}

function atPrompt() {
  showPanes();
  const address = session.nextAddress();
  const line = session.lineAt(address);
  if (session.halted()) {
    editor.setCurrentLine(0);
    setState('prompt', "The program has halted; at the debugger's prompt, Continue or Quit ends the run");
  } else {
    editor.setCurrentLine(line);
    setState('prompt', `At the debugger's prompt: next instruction at #${hex(address)}` +
      (line ? `, line ${line}` : ''));
  }
  showMachine(address);
  $('debugger-command').focus();
}

function finished(report) {
  showPanes();
  editor.setCurrentLine(0);
  const code = report.code & 0xff;
  setState('ended', `The run is over: exit code ${code}`, code);
  showMachine(null);
  for (const resolve of whenEnded.splice(0)) resolve(code);
}

function command(line) {
  if (state !== 'prompt') return;
  setState('running', 'Running…');
  commandBegan = performance.now();
  commandWritten = 0;
  let report;
  try { report = session.command(line); } catch (e) { broken(e); return; } finally { commandBegan = null; }
  showPanes();
  if (report.state === 'more') slice();
  else if (report.state === 'prompt') atPrompt();
  else finished(report);
}

// ---------------------------------------------------------------- machine

function hex(value, digits = 16) { return value.toString(16).padStart(digits, '0'); }

function showMachine(address) {
  drawFrame();
  showRegisters();
  if (address !== null && $('memory-address').dataset.follow === 'yes') $('memory-address').value = '#' + hex(address);
  showMemory();
}

function askForFrame() {
  if (frameDue) return;
  frameDue = true;
  requestAnimationFrame(() => { frameDue = false; drawFrame(); });
}

function drawFrame() {
  if (!session || !session.handle) return;
  const grey = session.frame();
  const canvas = $('screen');
  const context = canvas.getContext('2d');
  const image = context.createImageData(320, 240);
  for (let k = 0; k < grey.length; k++) {
    image.data[4 * k] = image.data[4 * k + 1] = image.data[4 * k + 2] = grey[k];
    image.data[4 * k + 3] = 255;
  }
  context.putImageData(image, 0, 0);
}

// Each machine pixel an exact square: the picture is scaled by a whole number.
function scaleScreen() {
  const chosen = Number($('scale').value);
  const room = $('screen-box').clientWidth - 12;
  const scale = chosen || Math.max(1, Math.floor(room / 320));
  $('screen').style.width = `${320 * scale}px`;
  $('screen').style.height = `${240 * scale}px`;
}

function showRegisters() {
  if (!session || !session.handle) return;
  const { registers, specials } = session.registers();
  const L = Number(specials[rL]);
  const G = Number(specials[rG]);
  const cells = [];
  const cell = (name, value, old) => {
    const e = document.createElement('div');
    e.textContent = `${name.padEnd(5)} #${hex(value)}`;
    if (old !== undefined && old !== null && old !== value) e.className = 'changed';
    cells.push(e);
  };
  const group = (text) => { const e = document.createElement('div'); e.className = 'group'; e.textContent = text; cells.push(e); };
  const before = lastRegisters;
  group(`Locals: $0 to $${L - 1} (rL = ${L})`);
  for (let k = 0; k < L; k++) cell('$' + k, registers[k], before && before.registers[k]);
  group(`Globals: $${G} to $255 (rG = ${G})`);
  for (let k = G; k < 256; k++) cell('$' + k, registers[k], before && before.registers[k]);
  group('Special registers');
  specialNames.forEach((name, k) => cell(name, specials[k], before && before.specials[k]));
  $('registers').replaceChildren(...cells);
  lastRegisters = { registers, specials };
}

function memoryAddress() {
  const text = $('memory-address').value.trim().replace(/^#|^0x/i, '');
  return /^[0-9a-f]{1,16}$/i.test(text) ? BigInt('0x' + text) & ~0xfn : null;
}

function showMemory() {
  if (!session || !session.handle) return;
  const start = memoryAddress();
  if (start === null) { $('memory').textContent = 'An address is up to 16 hexadecimal digits.'; return; }
  const bytes = session.memory(start, 256);
  const lines = [];
  for (let row = 0; row < 16; row++) {
    const part = bytes.subarray(16 * row, 16 * row + 16);
    const digits = Array.from(part, (b) => hex(b, 2));
    const text = Array.from(part, (b) => (b >= 32 && b < 127 ? String.fromCharCode(b) : '.')).join('');
    lines.push(`${hex((start + BigInt(16 * row)) & 0xffffffffffffffffn)}  ${digits.slice(0, 8).join(' ')}  ${digits.slice(8).join(' ')}  ${text}`);
  }
  $('memory').textContent = lines.join('\n');
}

function moveMemory(by) {
  const at = memoryAddress();
  if (at === null) return;
  $('memory-address').value = '#' + hex((at + by) & 0xffffffffffffffffn);
  $('memory-address').dataset.follow = 'no';
  showMemory();
}

// ---------------------------------------------------------------- examples

function loadExample(name) {
  if (!Object.hasOwn(examples, name)) return false;
  editor.setText(examples[name]);
  $('example').value = name;
  $('program-name').value = name;
  showCommandLine();
  return true;
}

// ---------------------------------------------------------------- start

function wire() {
  $('assemble').addEventListener('click', () => {
    const r = assemble();
    setState('idle', r.ok ? 'Assembled' : `${r.errors.length} error${r.errors.length === 1 ? '' : 's'} in the source`);
  });
  $('run').addEventListener('click', () => start('run'));
  $('step').addEventListener('click', () => (state === 'prompt' ? command('n') : start('step')));
  $('continue').addEventListener('click', () => command('c'));
  $('over').addEventListener('click', () => command('o'));
  $('finish').addEventListener('click', () => command('f'));
  $('stop').addEventListener('click', () => { if (state === 'running' && session) session.interrupt(); });
  $('quit').addEventListener('click', () => {
    if (state === 'prompt') command('q');
    else if (state === 'running') { session.interrupt(); }
  });
  $('debugger').addEventListener('submit', (e) => {
    e.preventDefault();
    const line = $('debugger-command').value;
    $('debugger-command').value = '';
    command(line);
  });
  $('example').addEventListener('change', () => loadExample($('example').value));
  $('program-name').addEventListener('input', showCommandLine);
  $('args').addEventListener('input', showCommandLine);
  $('scale').addEventListener('change', scaleScreen);
  window.addEventListener('resize', scaleScreen);
  $('memory-go').addEventListener('click', () => { $('memory-address').dataset.follow = 'no'; showMemory(); });
  $('memory-here').addEventListener('click', () => {
    $('memory-address').dataset.follow = 'yes';
    if (session && session.handle) $('memory-address').value = '#' + hex(session.nextAddress());
    showMemory();
  });
  $('memory-back').addEventListener('click', () => moveMemory(-256n));
  $('memory-on').addEventListener('click', () => moveMemory(256n));
  document.addEventListener('keydown', (e) => {
    if (e.key === 'Enter' && (e.ctrlKey || e.metaKey)) { e.preventDefault(); $('run').click(); }
  });
}

async function main() {
  for (const name of Object.keys(examples).sort()) {
    const o = document.createElement('option');
    o.value = o.textContent = name;
    $('example').append(o);
  }
  editor = globalThis.RarizavEditor.create($('editor'), { onBreakpointsChanged: () => applyBreakpoints() });
  $('editor-kind').textContent = editor.kind === 'codemirror' ? '' : '(plain editor: this build had no editor bundled)';
  buildOptionControls();
  wire();
  scaleScreen();
  setState('loading', 'Loading the simulator…');
  try {
    sim = await Simulator.load(globalThis.createRarizav);
  } catch (e) {
    setState('loading', `The simulator could not be loaded in this browser: ${e && e.message ? e.message : e}`);
    return;
  }
  sim.m.FS.mkdirTree(folder);
  sim.m.FS.chdir(folder);

  const query = new URLSearchParams(location.search);
  if (query.has('options')) $('options').value = query.get('options');
  if (query.has('args')) $('args').value = query.get('args');
  if (query.has('stdin')) $('stdin').value = query.get('stdin');
  showOptions();
  const example = query.get('example') || (query.has('run') ? '' : 'hello');
  if (example && !loadExample(example)) {
    setState('ended', `There is no example named ${example}.`, 253);
    return;
  }
  setState('idle', 'Ready');
  if (query.has('run')) start('command line');
}

// What tests and measurements drive besides the controls.
globalThis.rarizavPage = {
  ready: main(),
  setSource(text, name) { editor.setText(text); $('program-name').value = name; showCommandLine(); },
  // Runs as the command line does; resolves with the exit code.
  runAsCommandLine() {
    const ended = new Promise((resolve) => whenEnded.push(resolve));
    start('command line');
    return ended;
  },
  get firstOutputAt() { return firstOutputAt; },
  get state() { return state; },
  get session() { return session; },
  get editor() { return editor; },
};
})();
