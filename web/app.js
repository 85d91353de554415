// The page: reads the chosen file, offers its columns, and hands each run to a
// worker that runs the command line itself (worker.js). What is shown comes
// from the command line's own output: its table, its notes, its pictures and
// its messages; the page only lays them out.
'use strict';

const $ = id => document.getElementById(id);
const tests = ['lgr', 'gwl', 'ghn', 'twr', 'flh'];
// The pictures' names: with several tests the command line writes one a test
// (plot-lgr.svg, ...).
const plotFile = 'plot.svg', kmFile = 'km.svg';
const pictureOf = (files, stem, test) => files[`${stem}-${test}.svg`] || files[`${stem}.svg`] || '';

// The worker is made from the text of the module and of workerMain, both
// already loaded with the page, so that no request is made after loading.
const workerSource = (() => {
  const factory = createWlrci.toString();
  const wasm = /data:application\/octet-stream;base64,([A-Za-z0-9+/=]+)/.exec(factory)[1];
  return URL.createObjectURL(new Blob([
    'var _scriptDir;\nvar createWlrci = ', factory, ';\nvar wasmBase64 = "', wasm, '";\n(', workerMain.toString(), ')();\n',
  ], {type: 'text/javascript'}));
})();

let worker = null, pending = new Map(), nextId = 1;
function startWorker() {
  worker = new Worker(workerSource);
  worker.onmessage = ({data}) => {
    const done = pending.get(data.id);
    pending.delete(data.id);
    if (done) done(data);
  };
  // A worker that dies (the browser refused it memory, say) answers every
  // waiting request with the reason, and a fresh one takes its place.
  worker.onerror = event => {
    event.preventDefault();
    const reason = event.message || 'the analysis stopped without an answer';
    for (const [, done] of pending) done({failure: reason});
    pending.clear();
    worker.terminate();
    startWorker();
  };
}
function ask(request) {
  return new Promise(resolve => {
    const id = nextId++;
    pending.set(id, resolve);
    worker.postMessage({...request, id});
  });
}
startWorker();

let file = null;          // {name, bytes}
let description = null;   // the columns, from the worker
let lastArgs = null;      // the arguments of the run shown
const shown = {svg: {}, urls: []};

function say(text, kind) {
  const box = $('message');
  box.textContent = text || '';
  box.className = text ? kind : '';
}

// A name the command line takes as a file of the current folder.
function safeName(name) {
  const base = name.split(/[\\/]/).pop() || 'data.txt';
  return base.startsWith('-') ? './' + base : base;
}

function fill(select, entries, chosen) {
  select.replaceChildren(...entries.map(([value, text]) => {
    const option = document.createElement('option');
    option.value = value;
    option.textContent = text;
    option.selected = value === chosen;
    return option;
  }));
}

// The group column the command line would use when none is chosen: the one
// named "group", else the third; only to list its values here.
function groupColumn() {
  const chosen = $('group').value;
  if (chosen !== '') return Number(chosen) - 1;
  const named = (description.columns || []).findIndex(c => c.name === 'group');
  return named >= 0 ? named : 2;
}

function fillTreated() {
  const treated = $('treated'), control = $('control');
  if (!description || description.layout !== 'table') {
    fill(treated, [['', 'group 1']], '');
    fill(control, [['', 'group 0']], '');
    treated.disabled = control.disabled = true;
    return;
  }
  const column = (description.columns || [])[groupColumn()];
  const values = column ? column.values : [];
  fill(treated, [['', 'default (the value 1)'], ...values.map(v => [v, v])], values.includes('1') ? '1' : '');
  // Needed with more than two groups, whose further rows are left out.
  fill(control, [['', 'default (the one other group)'], ...values.map(v => [v, v])], '');
  treated.disabled = control.disabled = false;
}

function fillColumns() {
  const table = description.layout === 'table';
  // A table the reader refuses lists no columns; the run then gives the reason.
  const columns = table ? description.columns || [] : [];
  const choices = (name, position) => [['', `default (the column named ${name}, else column ${position})`],
    ...columns.map((c, i) => [String(i + 1), `${c.name} (column ${i + 1})`])];
  fill($('time'), choices('time', 1), '');
  fill($('status'), choices('status', 2), '');
  fill($('group'), choices('group', 3), '');
  fill($('strata'), columns.map((c, i) => [String(i + 1), c.name]), null);
  for (const id of ['time', 'status', 'group', 'strata']) $(id).disabled = !table;
  fillTreated();
  $('file-facts').textContent = table
    ? `${file.name}: a table with ${columns.length} columns (${columns.map(c => c.name).join(', ')}).`
    : `${file.name}: bare numbers (time, status, group on each line).`;
}

async function takeFile(chosen) {
  if (!chosen) return;
  file = {name: safeName(chosen.name), bytes: await chosen.arrayBuffer()};
  say('');
  $('output').hidden = true;
  const answer = await ask({kind: 'describe', name: file.name, bytes: file.bytes});
  if (answer.failure) {
    say(`wlrci: ${answer.failure}`, 'error');
    return;
  }
  description = answer.description;
  fillColumns();
  $('analyse').disabled = false;
}

function runArguments() {
  const args = ['--threads', '1'];
  const table = description && description.layout === 'table';
  if (table) {
    for (const option of ['time', 'status', 'group']) {
      if ($(option).value !== '') args.push(`--${option}`, $(option).value);
    }
    if ($('treated').value !== '') args.push('--treated', $('treated').value);
    if ($('control').value !== '') args.push('--control', $('control').value);
    const strata = [...$('strata').selectedOptions].map(o => o.value);
    if (strata.length) args.push('--strata', strata.join(','));
  }
  const chosenTests = [...document.querySelectorAll('#tests input:checked')].map(i => i.value);
  if (chosenTests.length && chosenTests.length < tests.length) args.push('--test', chosenTests.join(','));
  if ($('level').value !== '0.95') args.push('--level', $('level').value);
  if ($('alternative').value !== 'two-sided') args.push('--alternative', $('alternative').value);
  return args;
}

// Lines that continue the one before (two blanks in front) joined to it.
function unfold(lines) {
  const whole = [];
  for (const line of lines) {
    if (line.startsWith('  ') && whole.length && whole[whole.length - 1] !== '') whole[whole.length - 1] += ' ' + line.trim();
    else whole.push(line);
  }
  return whole;
}

// The command line's table: the precise rows (every row where it has no
// interval column), and each test's p-values for no effect from its notes.
function readReport(text) {
  const lines = text.split('\n');
  const head = lines.findIndex(l => /^test\s+method\s/.test(l));
  const heading = lines.slice(0, Math.max(0, lines.indexOf(''))).join('\n');
  const rows = [];
  if (head >= 0) {
    const names = lines[head].trim().split(/\s+/);
    for (let i = head + 1; i < lines.length && lines[i].trim() !== ''; ++i) {
      const cells = lines[i].trim().split(/\s+/);
      const row = {};
      names.forEach((n, k) => { if (!(n in row)) row[n] = cells[k]; else row['to ' + n] = cells[k]; });
      if (!('interval' in row) || row.interval === 'precise') rows.push(row);
    }
  }
  const pvalues = {};
  const notes = unfold(lines.slice(head + 1));
  for (const note of notes) {
    const m = /^(\S+): p-value for no effect: (.*)$/.exec(note);
    if (!m) continue;
    pvalues[m[1]] = {};
    for (const part of m[2].split(',')) {
      const [method, value] = part.trim().split(/\s+/);
      pvalues[m[1]][method] = value;
    }
  }
  // Each test's line saying which method to read first, and why.
  const readFirst = notes.filter(n => /^\S+: read first: /.test(n)).join('\n');
  return {heading, rows, pvalues, readFirst};
}

function showSvg(id, text) {
  const img = $(id);
  img.hidden = !text;
  if (!text) return;
  const url = URL.createObjectURL(new Blob([text], {type: 'image/svg+xml'}));
  shown.urls.push(url);
  img.src = url;
}

function show(answer) {
  for (const url of shown.urls) URL.revokeObjectURL(url);
  shown.urls = [];
  const report = readReport(answer.stdout);
  $('heading').textContent = report.heading;
  $('results').tBodies[0].replaceChildren(...report.rows.map(row => {
    const tr = document.createElement('tr');
    const p = (report.pvalues[row.test] || {})[row.method] || '';
    for (const cell of [row.test, row.method, row.from, row.to, row.estimate, p]) {
      const td = document.createElement('td');
      td.textContent = cell === undefined ? '' : cell;
      tr.append(td);
    }
    return tr;
  }));
  $('read-first').textContent = report.readFirst;
  $('report').textContent = answer.stdout;
  shown.svg = answer.files;
  const codes = [...new Set(report.rows.map(r => r.test))];
  fill($('plot-test'), codes.map(c => [c, c]), codes[0]);
  $('plot-choice').hidden = codes.length < 2;
  showPictures();
  $('output').hidden = false;
}

function showPictures() {
  const test = $('plot-test').value;
  showSvg('plot', pictureOf(shown.svg, 'plot', test));
  showSvg('km-plot', pictureOf(shown.svg, 'km', test));
}

let timer = null;
function running(on) {
  $('analyse').disabled = on;
  $('cancel').disabled = !on;
  $('progress').hidden = !on;
  clearInterval(timer);
  if (on) {
    const started = Date.now();
    $('elapsed').textContent = 'running';
    timer = setInterval(() => { $('elapsed').textContent = `running, ${Math.round((Date.now() - started) / 1000)} s`; }, 500);
  }
}

async function analyse() {
  if (!file) return;
  const args = runArguments();
  say('');
  running(true);
  const clicked = performance.now();
  const answer = await ask({kind: 'run', name: file.name, bytes: file.bytes,
    args: [...args, '--plot', plotFile, '--km-plot', kmFile]});
  running(false);
  if (answer.cancelled) return;
  if (answer.failure) {
    say(`wlrci: ${answer.failure}`, 'error');
    return;
  }
  if (answer.status !== 0) {
    $('output').hidden = true;
    say(answer.stderr.trim() || `wlrci ended with exit status ${answer.status}`, 'error');
    return;
  }
  lastArgs = args;
  say(answer.stderr.trim(), 'notice');
  const received = performance.now();
  show(answer);
  // For the browser test's figures: the run itself, and Analyse to the table.
  $('output').dataset.seconds = answer.seconds.toFixed(3);
  $('output').dataset.shownSeconds = ((performance.now() - clicked) / 1000).toFixed(3);
  $('output').dataset.receivedSeconds = ((received - clicked) / 1000).toFixed(3);
}

function cancel() {
  worker.terminate();
  for (const [, done] of pending) done({cancelled: true});
  pending.clear();
  startWorker();
  running(false);
  say('Cancelled: the run was stopped and nothing was kept.', 'notice');
}

function download(name, text, type) {
  const url = URL.createObjectURL(new Blob([text], {type}));
  const a = document.createElement('a');
  a.href = url;
  a.download = name;
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 1000);
}

// CSV and JSON are the command line's own formats of the same run.
async function exportAs(format) {
  if (!lastArgs) return;
  running(true);
  const answer = await ask({kind: 'run', name: file.name, bytes: file.bytes, args: [...lastArgs, '--format', format]});
  running(false);
  if (answer.cancelled) return;
  if (answer.failure || answer.status !== 0) {
    say(answer.failure || answer.stderr.trim(), 'error');
    return;
  }
  const stem = file.name.replace(/^\.\//, '').replace(/\.[^.]*$/, '');
  download(`${stem}-wlrci.${format}`, answer.stdout, format === 'csv' ? 'text/csv' : 'application/json');
}

$('data-file').addEventListener('change', e => takeFile(e.target.files[0]));
const drop = $('drop');
drop.addEventListener('dragover', e => { e.preventDefault(); drop.classList.add('over'); });
drop.addEventListener('dragleave', () => drop.classList.remove('over'));
drop.addEventListener('drop', e => {
  e.preventDefault();
  drop.classList.remove('over');
  takeFile(e.dataTransfer.files[0]);
});
$('group').addEventListener('change', fillTreated);
$('analyse').addEventListener('click', analyse);
$('cancel').addEventListener('click', cancel);
$('download-csv').addEventListener('click', () => exportAs('csv'));
$('download-json').addEventListener('click', () => exportAs('json'));
$('plot-test').addEventListener('change', showPictures);
for (const [button, stem] of [['download-plot', 'plot'], ['download-km-plot', 'km']]) {
  $(button).addEventListener('click', () =>
    download(`${stem}-${$('plot-test').value}.svg`, pictureOf(shown.svg, stem, $('plot-test').value), 'image/svg+xml'));
}
