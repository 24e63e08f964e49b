// The simulator's module from JavaScript: the one place where the page
// and the node runner meet the module's exports (src/shell/web/web_session.h).
// A session is one run of one program; every call into it is synchronous,
// and reports {state: 'more' | 'prompt' | 'ended', code}.
//
// A plain script: the page holds it as it is (globalThis.RarizavSimulator),
// and node takes it as a CommonJS module.
(function (root) {
'use strict';

const output = Object.freeze({ program: 1, error: 2, simulator: 3, echo: 4 });
const breakpoint = Object.freeze({ execute: 1, write: 2, read: 4, trace: 8 });

const encoder = new TextEncoder();

// The module's instance, with the few things the page needs of it.
class Simulator {
  constructor(module) {
    this.m = module;
    this.active = null;  // the session whose call is in progress
    // False when the bytes could not be taken: the stream then reports an error.
    module.onOutput = (kind, bytes) => (this.active ? this.active.onOutput(kind, bytes) : true);
  }

  // Makes the module from its factory (createRarizav); `settings` go to
  // the factory (the node runner passes none).
  static async load(factory, settings = {}) {
    return new Simulator(await factory(settings));
  }

  // Bytes copied into the module's heap; the caller frees them.
  copyIn(bytes) {
    const at = this.m._malloc(bytes.length + 1);
    this.m.HEAPU8.set(bytes, at);
    this.m.HEAPU8[at + bytes.length] = 0;
    return at;
  }

  withBytes(bytes, use) {
    const at = this.copyIn(bytes);
    try { return use(at); } finally { this.m._free(at); }
  }

  withInts(count, use) {
    const at = this.m._malloc(4 * count);
    try {
      use(at);
      return Array.from(this.m.HEAPU32.subarray(at >> 2, (at >> 2) + count));
    } finally { this.m._free(at); }
  }

  // A line split into words as a shell splits it, or null when a quote
  // is not closed.
  splitWords(line) {
    let words = [];
    const count = this.withInts(1, (countAt) => {
      this.withBytes(encoder.encode(line), (lineAt) => {
        const block = this.m._web_split_words(lineAt, countAt);
        words = readWords(this.m.HEAPU8, block, this.m.HEAP32[countAt >> 2]);
        this.m._free(block);
      });
    })[0];
    return count < 0 ? null : words;
  }

  // The assembler: {ok, object, errors: [{line, text, shown}]}.
  assemble(text, name, timeStamp = 0) {
    const m = this.m;
    const bytes = encoder.encode(text);
    return this.withBytes(bytes, (textAt) => this.withBytes(encoder.encode(name), (nameAt) => {
      const r = m._web_assemble(textAt, bytes.length, nameAt, timeStamp >>> 0);
      try {
        const size = m._web_assembly_size(r);
        const errors = [];
        for (let k = 0; k < m._web_assembly_error_count(r); k++) {
          const textOf = m.UTF8ToString(m._web_assembly_error(r, k));
          const found = /^.*?:(\d+): /.exec(textOf);
          errors.push({ line: found ? Number(found[1]) : 0, text: textOf,
                        shown: m.UTF8ToString(m._web_assembly_shown_error(r, k)) });
        }
        const object = size < 0 ? null : m.HEAPU8.slice(m._web_assembly_object(r), m._web_assembly_object(r) + size);
        return { ok: size >= 0, object, errors };
      } finally { m._web_assembly_delete(r); }
    }));
  }

  // A fresh session. commandsFromInput: the debugger reads its commands
  // from the standard input (as the command line does); otherwise it
  // waits at its prompt for command(). onOutput(kind, bytes).
  session({ commandsFromInput = true, memoryLimitMiB = 0, onOutput = () => {} } = {}) {
    return new Session(this, commandsFromInput, memoryLimitMiB, onOutput);
  }
}

function readWords(heap, at, count) {
  const words = [];
  for (let k = 0; k < Math.max(count, 0); k++) {
    let end = at;
    while (heap[end] !== 0) end++;
    words.push(new TextDecoder().decode(heap.subarray(at, end)));
    at = end + 1;
  }
  return words;
}

const states = ['more', 'prompt', 'ended'];

class Session {
  constructor(sim, commandsFromInput, memoryLimitMiB, onOutput) {
    this.sim = sim;
    this.m = sim.m;
    this.onOutput = onOutput;
    this.commandsFromInput = commandsFromInput;
    this.handle = this.m._web_new(commandsFromInput ? 1 : 0, memoryLimitMiB | 0);
    this.state = 'new';
    this.code = null;
  }

  // Calls the module for this session; an exit status ends the session.
  call(body) {
    if (this.state === 'ended') return this.report();
    const m = this.m;
    const stack = m.stackSave();
    this.sim.active = this;
    try {
      const status = body();
      this.state = status === undefined ? this.state : states[status];
      if (this.state === 'ended') this.code = m._web_exit_code(this.handle);
    } catch (e) {
      // An end the library did not catch ends the module's process: its
      // exit status comes here as an exception.
      if (!e || e.name !== 'ExitStatus') throw e;
      m.stackRestore(stack);
      this.state = 'ended';
      this.code = e.status;
    } finally {
      this.sim.active = null;
    }
    return this.report();
  }

  report() { return { state: this.state, code: this.code }; }

  setInput(bytes) {
    this.sim.withBytes(bytes, (at) => this.m._web_set_input(this.handle, at, bytes.length));
  }

  // The command line's words after the program's own name.
  start(words) {
    const joined = encoder.encode(words.map((w) => w + '\0').join(''));
    return this.call(() => this.sim.withBytes(joined, (at) => this.m._web_start(this.handle, at, words.length)));
  }

  run(budget) { return this.call(() => this.m._web_run(this.handle, budget)); }

  command(line) {
    return this.sim.withBytes(encoder.encode(line), (at) => this.call(() => this.m._web_command(this.handle, at)));
  }

  interrupt() { if (this.state !== 'ended') this.m._web_interrupt(this.handle); }

  // {registers: $0..$255 by the register rule, specials: rB..rZZ}, BigInts.
  registers() {
    const m = this.m;
    const at = m._malloc(8 * 288);
    try {
      m._web_registers(this.handle, at);
      const view = new DataView(m.HEAPU8.buffer, at, 8 * 288);
      const all = Array.from({ length: 288 }, (_, k) => view.getBigUint64(8 * k));
      return { registers: all.slice(0, 256), specials: all.slice(256) };
    } finally { m._free(at); }
  }

  memory(address, length) {
    const m = this.m;
    const at = m._malloc(length);
    try {
      m._web_memory(this.handle, Number(address >> 32n), Number(address & 0xffffffffn), at, length);
      return m.HEAPU8.slice(at, at + length);
    } finally { m._free(at); }
  }

  // 320 x 240 grey pixels, 255 for a white one.
  frame() {
    const m = this.m;
    const at = m._malloc(320 * 240);
    try {
      m._web_frame(this.handle, at);
      return m.HEAPU8.slice(at, at + 320 * 240);
    } finally { m._free(at); }
  }

  halted() { return this.m._web_halted(this.handle) !== 0; }

  nextAddress() {
    const [hi, lo] = this.sim.withInts(2, (at) => this.m._web_next_address(this.handle, at));
    return (BigInt(hi) << 32n) | BigInt(lo);
  }

  lineAt(address) {
    return this.m._web_line_at(this.handle, Number(address >> 32n), Number(address & 0xffffffffn));
  }

  // The address of the first instruction from source line `line`, or null.
  addressOfLine(line) {
    let found = 0;
    const [hi, lo] = this.sim.withInts(2, (at) => { found = this.m._web_address_of_line(this.handle, line, at); });
    return found ? (BigInt(hi) << 32n) | BigInt(lo) : null;
  }

  setBreakpoint(address, bits) {
    this.m._web_set_breakpoint(this.handle, Number(address >> 32n), Number(address & 0xffffffffn), bits);
  }

  delete() {
    if (this.handle) this.m._web_delete(this.handle);
    this.handle = 0;
  }
}

const api = { Simulator, Session, output, breakpoint };
if (typeof module === 'object' && module.exports) module.exports = api;
else root.RarizavSimulator = api;
})(globalThis);
