'use strict';
// The inventory page: everything it shows is built here from the JSON block, each value as text.
(function () {
  const data = JSON.parse(document.getElementById('inventory-data').textContent);
  const ru = data.language === 'ru';
  // The texts in the page's language, from the program's catalogue.
  const T = data.texts;
  const numbers = new Intl.NumberFormat(ru ? 'ru-RU' : 'en-US', { maximumFractionDigits: 1 });
  const el = (tag, text, cls) => {
    const e = document.createElement(tag);
    if (text !== undefined && text !== null) e.textContent = String(text);
    if (cls) e.className = cls;
    return e;
  };
  const kCellChars = 120;  // the most of a value a cell of the table shows
  const gb = kb => kb === null || kb === undefined ? '' : kb < 1048576
    ? numbers.format(kb / 1024) + ' ' + T.mb : numbers.format(kb / 1048576) + ' ' + T.gb;
  const fixed = d => d.type === 2;

  document.title = T.title;
  const header = el('header');
  header.append(el('h1', T.title));
  const summary = el('ul', null, 'summary');
  for (const k of ['machines', 'runs', 'organizations', 'incomplete', 'problems']) {
    const li = el('li');
    li.dataset.summary = k;
    li.append(el('span', numbers.format(data.summary[k]), 'figure'), el('span', T[k], 'label'));
    summary.append(li);
  }
  header.append(summary);
  document.body.append(header);

  const machines = data.machines;
  const drivesText = m => m.drives.map(d => (d.drive === null ? '?' : d.drive) +
    (d.free_kb === null ? '' : ' ' + gb(d.free_kb))).join('; ');
  const flagText = f => (T.kinds[f.kind] || f.kind) + (f.drive ? ' (' + f.drive + ')' : '');
  const changeText = c => {
    const value = v => v === null ? T.unknown : (/_kb$/.test(c.field) ? gb(Number(v)) : v);
    return (T.fields[c.field] || c.field) + (c.drive ? ' ' + c.drive : '') + ': ' +
      value(c.before) + ' → ' + value(c.after);
  };
  // Each column: its label, the text of a cell, the value it sorts by, whether it is a figure.
  const columns = [
    ['organization', m => m.organization, m => m.organization, false],
    ['computer', m => m.computer, m => m.computer, false],
    ['os', m => m.os, m => m.os, false],
    ['processor', m => m.processor, m => m.processor, false],
    ['memory', m => gb(m.memory_kb), m => m.memory_kb, true],
    ['screen', m => m.screen, m => m.screen, false],
    ['local_ip', m => m.local_ip, m => m.local_ip === null ? null :
      m.local_ip.split('.').map(p => p.padStart(3, '0')).join('.'), false],
    ['drives', drivesText, m => {
      const free = m.drives.filter(fixed).map(d => d.free_kb).filter(v => v !== null);
      return free.length ? Math.min.apply(null, free) : null;
    }, true],
    ['hosts', m => m.hosts, m => m.hosts, true],
    ['runs_seen', m => m.runs_seen, m => m.runs_seen, true],
    ['flags', m => m.flags.length, m => m.flags.length, true]
  ];

  // A store's newest import leads: its new machines, changes, flags and machines not seen.
  // Each list is built when it is opened; short ones open at once.
  const news = data.news;
  if (news) {
    const section = el('section', null, 'news');
    section.append(el('h2', T.news));
    const when = new Date(news.imported_at);
    const whenText = isNaN(when) ? news.imported_at : when.toLocaleString(ru ? 'ru-RU' : 'en-GB',
      { dateStyle: 'medium', timeStyle: 'short' });
    section.append(el('p', T.news_import + ' ' + whenText + ': ' + numbers.format(news.runs) + ' ' +
      T.news_runs + ' ' + T.news_from + ' ' + news.sources.join(', '), 'muted'));
    const who = n => (n.computer || '?') + (n.organization ? ' — ' + n.organization : '');
    const groups = [
      ['new_machines', T.new_machines, news.new_machines, () => ''],
      ['changes', T.news_changes, news.changes, n => changeText(n.change)],
      ['flags', T.news_flags, news.flags, n => flagText(n.flag) + (n.flag.detail ? ': ' + n.flag.detail : '')],
      ['unseen', T.unseen, news.unseen, n => n.flag.detail]
    ];
    for (const [name, title, items, what] of groups) {
      const box = el('details', null, 'news-group');
      box.dataset.news = name;
      const head = el('summary');
      head.append(el('span', title), el('span', numbers.format(items.length), 'count'));
      box.append(head);
      const fill = () => {
        if (box.dataset.built) return;
        box.dataset.built = '1';
        if (!items.length) { box.append(el('p', T.none, 'muted')); return; }
        const list = el('table', null, 'news-list');
        for (const n of items) {
          const tr = el('tr');
          tr.append(el('td', who(n)), el('td', what(n)));
          tr.addEventListener('click', () => openRun(n.run));
          list.append(tr);
        }
        box.append(list);
      };
      box.addEventListener('toggle', () => { if (box.open) fill(); });
      if (items.length <= 20) { box.open = true; fill(); }
      section.append(box);
    }
    document.body.append(section);
  }

  const charts = el('section', null, 'charts');
  document.body.append(charts);

  const tools = el('div', null, 'tools');
  const filter = el('input');
  filter.type = 'search';
  filter.placeholder = T.filter;
  filter.setAttribute('aria-label', T.filter);
  const shown = el('span', '', 'shown');
  tools.append(filter, shown);
  document.body.append(tools);

  const wrap = el('div', null, 'table-wrap');
  const table = el('table');
  const thead = el('thead');
  const headRow = el('tr');
  columns.forEach((c, i) => {
    const th = el('th', T[c[0]]);
    th.dataset.column = c[0];
    th.addEventListener('click', () => sortBy(i));
    headRow.append(th);
  });
  thead.append(headRow);
  const tbody = el('tbody');
  table.append(thead, tbody);
  wrap.append(table);
  document.body.append(wrap);

  const rows = machines.map((m, index) => {
    const tr = el('tr');
    tr.dataset.index = index;
    if (m.flags.length) tr.className = 'flagged';
    const texts = [];
    for (const c of columns) {
      const td = el('td', null, c[3] && c[0] !== 'drives' && c[0] !== 'flags' ? 'number' : null);
      if (c[0] === 'flags') {
        for (const f of m.flags) td.append(el('span', flagText(f), 'flag'));
        texts.push(m.flags.map(flagText).join(' '));
      } else {
        const t = c[1](m);
        const text = t === null || t === undefined ? '' : String(t);
        // A long value is cut in its cell, so the other columns stay in view: whole in the
        // cell's tip and in the detail, and for the filter.
        const chars = Array.from(text);
        td.textContent = chars.length > kCellChars ? chars.slice(0, kCellChars).join('') + '…' : text;
        if (td.textContent !== text) td.title = text;
        texts.push(text);
      }
      tr.append(td);
    }
    texts.push(m.inn || '');
    tr.addEventListener('click', () => openDetail(m));
    return { tr, m, search: texts.join('\n').toLowerCase() };
  });
  const fragment = document.createDocumentFragment();
  for (const r of rows) fragment.append(r.tr);
  tbody.append(fragment);

  const countShown = () => {
    const n = rows.reduce((a, r) => a + (r.tr.hidden ? 0 : 1), 0);
    shown.textContent = T.shown + ' ' + numbers.format(n) + ' ' + T.of + ' ' + numbers.format(rows.length);
    return n;
  };
  countShown();

  let sorted = -1, descending = false;
  function sortBy(i) {
    descending = sorted === i ? !descending : false;
    sorted = i;
    const key = columns[i][2], figure = columns[i][3];
    const collator = new Intl.Collator(ru ? 'ru' : 'en', { numeric: true, sensitivity: 'base' });
    const order = rows.slice().sort((a, b) => {
      const x = key(a.m), y = key(b.m);
      if (x === null || x === undefined || x === '') return y === null || y === undefined || y === '' ? 0 : 1;
      if (y === null || y === undefined || y === '') return -1;
      const c = figure ? x - y : collator.compare(String(x), String(y));
      return descending ? -c : c;
    });
    const f = document.createDocumentFragment();
    for (const r of order) f.append(r.tr);
    tbody.append(f);
    for (const th of headRow.children) th.removeAttribute('aria-sort');
    headRow.children[i].setAttribute('aria-sort', descending ? 'descending' : 'ascending');
  }

  filter.addEventListener('input', () => {
    const words = filter.value.toLowerCase().split(/\s+/).filter(w => w);
    for (const r of rows) r.tr.hidden = !words.every(w => r.search.includes(w));
    const n = countShown();
    document.documentElement.dataset.filtered = String(n);
    performance.mark('inventory-filtered');
  });

  // The detail of a machine, its history built only when it is opened.
  const aside = el('aside');
  aside.hidden = true;
  document.body.append(aside);
  function cellRow(tag, values) {
    const tr = el('tr');
    for (const v of values) tr.append(el(tag, v === null || v === undefined ? '' : v));
    return tr;
  }
  let byRun = null;
  function openRun(run) {
    if (!byRun) {
      byRun = new Map();
      for (const m of machines) for (const h of m.history) byRun.set(h.run, m);
    }
    const m = byRun.get(run);
    if (m) openDetail(m);
  }
  function openDetail(m) {
    aside.replaceChildren();
    const close = el('button', T.close);
    close.type = 'button';
    close.addEventListener('click', () => { aside.hidden = true; });
    aside.append(close, el('h2', (m.computer || '?') + ' — ' + (m.organization || '')));
    const facts = el('p', [m.os, m.processor, gb(m.memory_kb), m.local_ip].filter(v => v).join(' · '), 'muted');
    aside.append(facts);
    if (m.flags.length) {
      aside.append(el('h2', T.flags_title));
      const ul = el('ul', null, 'flags');
      for (const f of m.flags) ul.append(el('li', flagText(f) + (f.detail ? ': ' + f.detail : '')));
      aside.append(ul);
    }
    aside.append(el('h2', T.drives_title));
    const drives = el('table', null, 'drives');
    drives.append(cellRow('th', [T.drive, T.type, T.fs, T.free, T.name, T.serial]));
    for (const d of m.drives)
      drives.append(cellRow('td', [d.drive, d.type, d.fs, gb(d.free_kb), d.name, d.serial]));
    aside.append(drives);
    aside.append(el('h2', T.history));
    const history = el('table', null, 'history');
    history.append(cellRow('th', [T.run, T.stamped_at, T.changes]));
    for (const h of m.history.slice().reverse()) {
      const tr = el('tr');
      tr.append(el('td', h.run), el('td', h.stamped_at || ''));
      const what = el('td');
      if (h.first) what.append(el('span', T.first_run, 'change muted'));
      for (const c of h.changes) what.append(el('span', changeText(c), 'change'));
      if (!h.first && !h.changes.length) what.append(el('span', T.no_change, 'change muted'));
      if (!h.complete) what.append(el('span', T.not_complete, 'change flag'));
      tr.append(what);
      history.append(tr);
    }
    aside.append(history);
    aside.hidden = false;
    aside.dataset.machine = String(m.run);
  }

  // Charts: counts of the latest runs, as bars.
  function chart(title, counts) {
    const box = el('figure', null, 'chart');
    box.append(el('h2', title));
    const ns = 'http://www.w3.org/2000/svg';
    const entries = Array.from(counts.entries()).slice(0, 8);
    const max = Math.max(1, ...entries.map(e => e[1]));
    const svg = document.createElementNS(ns, 'svg');
    const w = 360, row = 20;
    svg.setAttribute('width', w);
    svg.setAttribute('height', Math.max(row, entries.length * row));
    svg.setAttribute('role', 'img');
    svg.setAttribute('aria-label', title);
    entries.forEach(([label, n], i) => {
      const text = document.createElementNS(ns, 'text');
      text.setAttribute('x', 0);
      text.setAttribute('y', i * row + 14);
      text.textContent = label.length > 30 ? label.slice(0, 29) + '…' : label;
      const bar = document.createElementNS(ns, 'rect');
      bar.setAttribute('x', 190);
      bar.setAttribute('y', i * row + 4);
      bar.setAttribute('height', row - 8);
      bar.setAttribute('width', Math.max(1, Math.round(130 * n / max)));
      const figure = document.createElementNS(ns, 'text');
      figure.setAttribute('x', 190 + Math.max(1, Math.round(130 * n / max)) + 4);
      figure.setAttribute('y', i * row + 14);
      figure.textContent = numbers.format(n);
      svg.append(text, bar, figure);
    });
    box.append(svg);
    charts.append(box);
  }
  const tally = (values, order) => {
    const counts = new Map();
    for (const v of values) counts.set(v, (counts.get(v) || 0) + 1);
    return order ? new Map(order.filter(k => counts.has(k)).map(k => [k, counts.get(k)]))
      : new Map(Array.from(counts.entries()).sort((a, b) => b[1] - a[1]));
  };
  const bucket = (kb, edges) => {
    if (kb === null || kb === undefined) return T.unknown;
    const g = kb / 1048576;
    for (let i = 0; i < edges.length; ++i) if (g < edges[i]) return (i ? edges[i - 1] : 0) + '–' + edges[i] + ' ' + T.gb;
    return '≥ ' + edges[edges.length - 1] + ' ' + T.gb;
  };
  const labels = edges => [...edges.map((e, i) => (i ? edges[i - 1] : 0) + '–' + e + ' ' + T.gb),
    '≥ ' + edges[edges.length - 1] + ' ' + T.gb, T.unknown];
  chart(T.os_chart, tally(machines.map(m => m.os || T.unknown)));
  const memoryEdges = [2, 4, 8, 16, 32, 64];
  chart(T.memory_chart, tally(machines.map(m => bucket(m.memory_kb, memoryEdges)), labels(memoryEdges)));
  const freeEdges = [5, 20, 50, 100, 500];
  chart(T.free_chart, tally(machines.flatMap(m => m.drives.filter(fixed).map(d => bucket(d.free_kb, freeEdges))), labels(freeEdges)));

  // The network: every address a run's scan named (--names), each value as text.
  const networkSection = list => {
    const section = el('section', null, 'network');
    section.append(el('h2', T.network_title));
    const when = (seen, run) => seen || T.network.run + ' ' + numbers.format(run);
    const cells = [
      h => h.address, h => h.name, h => h.netbios, h => h.workgroup, h => h.mac, h => h.maker,
      h => when(h.first_seen, h.first_run), h => when(h.last_seen, h.last_run),
      h => h.seen_by.join(', '), h => h.inventoried ? T.network.yes : T.network.no
    ];
    const table = el('table', null, 'network-table');
    const head = el('tr');
    for (const k of ['address', 'name', 'netbios', 'workgroup', 'mac', 'maker', 'first_seen',
      'last_seen', 'seen_by', 'inventoried']) head.append(el('th', T.network[k]));
    table.append(el('thead'));
    table.firstChild.append(head);
    const body = el('tbody');
    for (const h of list) {
      const tr = el('tr');
      for (const cell of cells) tr.append(el('td', cell(h)));
      body.append(tr);
    }
    table.append(body);
    section.append(table);
    return section;
  };
  if (data.network && data.network.length) document.body.append(networkSection(data.network));

  document.documentElement.dataset.ready = '1';
  performance.mark('inventory-ready');
})();
