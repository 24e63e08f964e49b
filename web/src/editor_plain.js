// The source editor without CodeMirror (a build without web/node_modules):
// a text area with a column of line numbers beside it, kept level with
// its scrolling; a click on a number toggles the line's breakpoint. Lines
// are not followed through edits. It offers the same object as
// editor_codemirror.js.
(function () {
  function create(parent, { onBreakpointsChanged = () => {}, onChange = () => {} } = {}) {
    const box = document.createElement('div');
    box.className = 'plain-editor';
    const numbers = document.createElement('div');
    numbers.className = 'plain-numbers';
    const area = document.createElement('textarea');
    area.spellcheck = false;
    area.wrap = 'off';
    box.append(numbers, area);
    parent.append(box);

    const marked = new Set();
    let currentLine = 0;
    let errorLines = new Set();
    const lineCount = () => area.value.split('\n').length;

    function render() {
      const rows = [];
      for (let n = 1; n <= lineCount(); n++) {
        const row = document.createElement('div');
        row.dataset.line = n;
        row.textContent = (marked.has(n) ? '● ' : '  ') + n;
        if (n === currentLine) row.classList.add('current-instruction');
        if (errorLines.has(n)) row.classList.add('error-line');
        rows.push(row);
      }
      numbers.replaceChildren(...rows);
      numbers.scrollTop = area.scrollTop;
    }

    numbers.addEventListener('mousedown', (e) => {
      const n = Number(e.target.dataset.line);
      if (!n) return;
      e.preventDefault();
      api.toggleBreakpoint(n);
    });
    area.addEventListener('scroll', () => { numbers.scrollTop = area.scrollTop; });
    area.addEventListener('input', () => { render(); onChange(); });

    const api = {
      kind: 'plain',
      getText: () => area.value,
      setText(text) { area.value = text; marked.clear(); render(); onBreakpointsChanged(); },
      breakpointLines: () => [...marked].filter((n) => n <= lineCount()).sort((a, b) => a - b),
      toggleBreakpoint(n) {
        if (marked.has(n)) marked.delete(n); else marked.add(n);
        render();
        onBreakpointsChanged();
      },
      goToLine(n) {
        const lines = area.value.split('\n');
        if (n < 1 || n > lines.length) return;
        const from = lines.slice(0, n - 1).reduce((sum, l) => sum + l.length + 1, 0);
        area.focus();
        area.setSelectionRange(from, from + lines[n - 1].length);
        const lineHeight = area.scrollHeight / lines.length;
        area.scrollTop = Math.max(0, (n - 3) * lineHeight);
      },
      setCurrentLine(n) { currentLine = n; render(); },
      setErrorLines(lines) { errorLines = new Set(lines); render(); },
    };
    render();
    return api;
  }

  globalThis.RarizavEditor = { create };
})();
