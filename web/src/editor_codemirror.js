// The source editor, on CodeMirror: line numbers, a gutter of breakpoints
// that a click on a line's number toggles, the line of the next
// instruction and the lines with errors marked, and the assembly
// language's colours. Bundled at build time into the page
// (web/build_page.mjs); it offers the same object as editor_plain.js.
import { defaultKeymap, history, historyKeymap, indentWithTab } from '@codemirror/commands';
import { HighlightStyle, StreamLanguage, syntaxHighlighting } from '@codemirror/language';
import { EditorState, RangeSet, StateEffect, StateField } from '@codemirror/state';
import { Decoration, EditorView, GutterMarker, gutter, highlightActiveLine, keymap, lineNumbers } from '@codemirror/view';
import { tags } from '@lezer/highlight';

// The assembly language: a label in the first column, the operation, its
// operands, and a comment from ';' on.
const assembly = StreamLanguage.define({
  token(stream) {
    if (stream.sol() && stream.match(/^[A-Za-z_:@][\w:@]*/)) return 'labelName';
    if (stream.eatSpace()) return null;
    if (stream.peek() === ';') { stream.skipToEnd(); return 'comment'; }
    if (stream.match(/^"(?:[^"\\]|\\.)*"?/) || stream.match(/^'(?:[^'\\]|\\.)'?/)) return 'string';
    if (stream.match(/^\$\d+/)) return 'variableName';
    if (stream.match(/^#[0-9A-Fa-f]+/) || stream.match(/^\d+[HFB]?/)) return 'number';
    if (stream.match(/^[A-Za-z_][\w:@]*/)) return 'keyword';
    stream.next();
    return null;
  },
});
const colours = HighlightStyle.define([
  { tag: tags.comment, color: '#6a737d', fontStyle: 'italic' },
  { tag: tags.labelName, color: '#6f42c1' },
  { tag: tags.keyword, color: '#005cc5' },
  { tag: tags.string, color: '#22863a' },
  { tag: tags.number, color: '#b31d28' },
  { tag: tags.variableName, color: '#e36209' },
]);

const toggleBreakpoint = StateEffect.define({ map: (v, mapping) => ({ pos: mapping.mapPos(v.pos), on: v.on }) });
const clearBreakpoints = StateEffect.define();
const breakpointMarker = new (class extends GutterMarker {
  toDOM() { const e = document.createElement('span'); e.className = 'breakpoint-dot'; e.textContent = '●'; return e; }
})();
const breakpoints = StateField.define({
  create: () => RangeSet.empty,
  update(set, tr) {
    set = set.map(tr.changes);
    for (const e of tr.effects) {
      if (e.is(clearBreakpoints)) set = RangeSet.empty;
      if (e.is(toggleBreakpoint)) {
        set = e.value.on ? set.update({ add: [breakpointMarker.range(e.value.pos)] })
                         : set.update({ filter: (from) => from !== e.value.pos });
      }
    }
    return set;
  },
});

// Marked lines: the next instruction's and the erroneous ones.
function lineMarks(className) {
  const set = StateEffect.define();
  const field = StateField.define({
    create: () => Decoration.none,
    update(marks, tr) {
      marks = marks.map(tr.changes);
      for (const e of tr.effects) if (e.is(set)) marks = e.value;
      return marks;
    },
    provide: (f) => EditorView.decorations.from(f),
  });
  const decoration = Decoration.line({ class: className });
  return {
    field,
    effect(state, lines) {
      const ranges = lines.filter((n) => n >= 1 && n <= state.doc.lines)
        .sort((a, b) => a - b).map((n) => decoration.range(state.doc.line(n).from));
      return set.of(Decoration.set(ranges));
    },
  };
}
const current = lineMarks('current-instruction');
const errors = lineMarks('error-line');

function create(parent, { onBreakpointsChanged = () => {}, onChange = () => {} } = {}) {
  let view;
  const lineOf = (pos) => view.state.doc.lineAt(pos).number;
  const toggleAt = (pos) => {
    let on = true;
    view.state.field(breakpoints).between(pos, pos, () => { on = false; });
    view.dispatch({ effects: toggleBreakpoint.of({ pos, on }) });
    onBreakpointsChanged();
    return true;
  };
  const clicks = { mousedown: (v, line) => toggleAt(line.from) };
  view = new EditorView({
    parent,
    state: EditorState.create({
      doc: '',
      extensions: [
        breakpoints,
        gutter({ class: 'breakpoint-gutter', markers: (v) => v.state.field(breakpoints),
                 initialSpacer: () => breakpointMarker, domEventHandlers: clicks }),
        lineNumbers({ domEventHandlers: clicks }),
        current.field, errors.field,
        history(), highlightActiveLine(),
        assembly, syntaxHighlighting(colours),
        keymap.of([...defaultKeymap, ...historyKeymap, indentWithTab]),
        EditorView.updateListener.of((u) => { if (u.docChanged) onChange(); }),
      ],
    }),
  });
  return {
    kind: 'codemirror',
    view,
    getText: () => view.state.doc.toString(),
    setText(text) {
      view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: text },
                      effects: clearBreakpoints.of(null) });
      onBreakpointsChanged();
    },
    // The lines holding a breakpoint, in increasing order.
    breakpointLines() {
      const lines = [];
      view.state.field(breakpoints).between(0, view.state.doc.length, (from) => { lines.push(lineOf(from)); });
      return lines;
    },
    toggleBreakpoint(line) { toggleAt(view.state.doc.line(line).from); },
    goToLine(line) {
      if (line < 1 || line > view.state.doc.lines) return;
      const at = view.state.doc.line(line);
      view.dispatch({ selection: { anchor: at.from, head: at.to }, scrollIntoView: true });
      view.focus();
    },
    setCurrentLine(line) {
      view.dispatch({ effects: current.effect(view.state, line ? [line] : []),
                      scrollIntoView: false });
      if (line >= 1 && line <= view.state.doc.lines)
        view.dispatch({ effects: EditorView.scrollIntoView(view.state.doc.line(line).from, { y: 'nearest' }) });
    },
    setErrorLines(lines) { view.dispatch({ effects: errors.effect(view.state, lines) }); },
  };
}

globalThis.RarizavEditor = { create };
