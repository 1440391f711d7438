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
  // A text with a count in the form its language gives that count (the forms in the
  // catalogue's order: English one, other; Russian one, few, many).
  const plurals = new Intl.PluralRules(ru ? 'ru-RU' : 'en-US');
  const formOf = ru ? { one: 0, few: 1, many: 2, other: 1 } : { one: 0, other: 1 };
  const counted = (name, n) => T.counted[name][formOf[plurals.select(n)] || 0].replace('%1', numbers.format(n));
  // A text by a value read from a machine: the page's own where it has one (never an
  // object's inherited member), else the value as written.
  const named = (texts, v) => v === null || v === undefined ? ''
    : Object.prototype.hasOwnProperty.call(texts, v) ? texts[v] : String(v);
  // Drives by their type's name; a code the page does not know, as written.
  const driveType = t => named(T.drive_types, t);
  // One form of a screen's size wherever the page shows one.
  const screenText = s => {
    const wh = /^\s*(\d+)\s*[xX×]\s*(\d+)\s*$/.exec(s);
    return wh ? wh[1] + ' × ' + wh[2] : s;
  };
  // The facts of a machine's latest run (--facts), where it has them.
  const factsOf = m => m.facts && typeof m.facts === 'object' ? m.facts : null;
  const listOf = (f, name) => f && Array.isArray(f[name]) ? f[name] : [];
  const softwareOf = m => {
    const f = factsOf(m);
    return f && typeof f.software === 'string' && Object.prototype.hasOwnProperty.call(data.software, f.software)
      ? data.software[f.software] : null;
  };
  const bytesText = b => typeof b === 'number' ? gb(b / 1024) : '';
  const joined = (...parts) => parts.filter(p => p !== null && p !== undefined && p !== '').join(' ');
  // What the filter finds a machine by beyond its row: serials, models, MACs (with colons or
  // dashes), monitors, the firmware's version.
  const factsSearch = m => {
    const f = factsOf(m);
    if (!f) return '';
    const id = f.identity || {};
    const out = [];
    for (const part of [id.system, id.baseboard, id.chassis])
      if (part) out.push(part.serial, part.uuid, part.product, part.version, part.manufacturer);
    if (id.bios) out.push(id.bios.version);
    for (const d of listOf(f, 'disks')) out.push(d.model, d.serial);
    for (const d of listOf(f, 'memory')) out.push(d.serial, d.part_number);
    for (const d of listOf(f, 'monitors')) out.push(d.model, d.serial);
    for (const n of listOf(f, 'network')) if (typeof n.mac === 'string') out.push(n.mac, n.mac.replace(/:/g, '-'));
    return out.filter(v => typeof v === 'string' && v).join('\n');
  };
  // A software list's names, lowercase, once per list however many machines have it.
  const softwareNames = new Map();
  const softwareSearch = m => {
    const list = softwareOf(m), key = list && factsOf(m).software;
    if (!list) return '';
    if (!softwareNames.has(key))
      softwareNames.set(key, data.software[key].map(p => p[0] || '').join('\n').toLowerCase());
    return softwareNames.get(key);
  };
  const kCellChars = 120;  // the most of a value a cell of the table shows
  const cut = text => {
    const chars = Array.from(text);
    return chars.length > kCellChars ? chars.slice(0, kCellChars).join('') + '…' : text;
  };
  const gb = kb => kb === null || kb === undefined ? '' : kb < 1048576
    ? numbers.format(kb / 1024) + ' ' + T.mb : numbers.format(kb / 1048576) + ' ' + T.gb;
  const fixed = d => d.type === 2;
  // Dates in the reader's own locale and time zone (the data keeps ISO 8601); a text that is no
  // date shows as written.
  const dates = new Intl.DateTimeFormat(undefined, { dateStyle: 'medium', timeStyle: 'short' });
  const dateText = iso => {
    if (iso === null || iso === undefined) return '';
    const t = Date.parse(iso);
    return isNaN(t) ? iso : dates.format(new Date(t));
  };
  const seenTime = m => m.last_seen === null ? null : Date.parse(m.last_seen.at);

  document.title = T.title;
  const header = el('header');
  header.append(el('h1', T.title));
  const summary = el('ul', null, 'summary');
  for (const k of ['machines', 'runs', 'organizations', 'incomplete', 'problems']) {
    const li = el('li');
    li.dataset.summary = k;
    li.append(el('span', numbers.format(data.summary[k]), 'figure'), el('span', counted(k, data.summary[k]).trim(), 'label'));
    summary.append(li);
  }
  header.append(summary);
  document.body.append(header);

  const machines = data.machines;
  const drivesText = m => m.drives.map(d => (d.drive === null ? '?' : d.drive) +
    (d.free_kb === null ? '' : ' ' + gb(d.free_kb))).join('; ');
  const flagText = f => (T.kinds[f.kind] || f.kind) + (f.drive ? ' (' + f.drive + ')' : '');
  const changeText = c => {
    const value = v => v === null ? T.unknown : /_kb$/.test(c.field) ? gb(Number(v))
      : c.field === 'screen' ? screenText(v) : v;
    return (T.fields[c.field] || c.field) + (c.drive ? ' ' + c.drive : '') + ': ' +
      value(c.before) + ' → ' + value(c.after);
  };
  // Windows by the name people know, the report's own text beside it.
  const osText = m => m.os_name && m.os ? m.os_name + ' · ' + m.os : m.os;
  // Each column: its label, the text of a cell, the value it sorts by, whether it is a figure.
  const columns = [
    ['organization', m => m.organization, m => m.organization, false],
    ['computer', m => m.computer, m => m.computer, false],
    ['os', osText, m => m.os_name || m.os, false],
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
    ['last_seen', m => m.last_seen === null ? null : dateText(m.last_seen.at) + ' · ' +
      T.seen[m.last_seen.from], m => { const t = seenTime(m); return isNaN(t) ? null : t; }, true],
    ['flags', m => m.flags.length, m => m.flags.length, true]
  ];

  // A store's newest import leads: its new machines, changes, flags and machines not seen.
  // Each list is built when it is opened; short ones open at once.
  const news = data.news;
  if (news) {
    const section = el('section', null, 'news');
    section.append(el('h2', T.news));
    section.append(el('p', T.news_import + ' ' + dateText(news.imported_at) + ': ' + counted('news_runs', news.runs) +
      ' ' + T.news_from + ' ' + news.sources.join(', '), 'muted'));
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
          tr.tabIndex = 0;
          tr.addEventListener('click', () => openRun(n.run));
          tr.addEventListener('keydown', e => { if (e.key === 'Enter') { e.preventDefault(); openRun(n.run); } });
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

  // The views below the charts, one shown at a time: each a name, its label, and what builds it
  // the first time it is shown. Another view is one entry more.
  const viewBar = el('nav', null, 'views');
  document.body.append(viewBar);
  const views = [];
  function addView(name, label, build) {
    const box = el('section', null, 'view');
    box.dataset.view = name;
    box.hidden = true;
    const button = el('button', label);
    button.type = 'button';
    button.dataset.view = name;
    const view = { name, box, button, build, built: false };
    button.addEventListener('click', () => showView(name));
    viewBar.append(button);
    document.body.append(box);
    views.push(view);
    return box;
  }
  function showView(name) {
    for (const v of views) {
      const on = v.name === name;
      if (on && !v.built) { v.built = true; if (v.build) v.build(v.box); }
      v.box.hidden = !on;
      v.button.setAttribute('aria-pressed', String(on));
    }
    document.documentElement.dataset.view = name;
  }
  const machinesView = addView('machines', T.machines_view);

  const tools = el('div', null, 'tools');
  const filter = el('input');
  filter.type = 'search';
  filter.placeholder = T.filter;
  filter.setAttribute('aria-label', T.filter);
  const shown = el('span', '', 'shown');
  tools.append(filter, shown);
  machinesView.append(tools);

  const wrap = el('div', null, 'table-wrap');
  const table = el('table');
  const thead = el('thead');
  const headRow = el('tr');
  columns.forEach((c, i) => {
    const th = el('th', T[c[0]]);
    th.dataset.column = c[0];
    th.tabIndex = 0;
    th.addEventListener('click', () => sortBy(i));
    th.addEventListener('keydown', e => {
      if (e.key !== 'Enter' && e.key !== ' ') return;
      e.preventDefault();
      sortBy(i);
    });
    headRow.append(th);
  });
  thead.append(headRow);
  const tbody = el('tbody');
  table.append(thead, tbody);
  wrap.append(table);
  machinesView.append(wrap);

  // A machine's row: the one place a row is drawn.
  function renderRow(m, index) {
    const tr = el('tr');
    tr.dataset.index = index;
    tr.tabIndex = -1;
    if (m.flags.length) tr.className = 'flagged';
    const texts = [];
    for (const c of columns) {
      const td = el('td', null, c[3] && !['drives', 'flags', 'last_seen'].includes(c[0]) ? 'number' : null);
      if (c[0] === 'flags') {
        for (const f of m.flags) td.append(el('span', flagText(f), 'flag'));
        texts.push(m.flags.map(flagText).join(' '));
      } else if (c[0] === 'last_seen' && m.last_seen) {
        // The time, and under it where it comes from.
        td.append(el('span', dateText(m.last_seen.at), 'whole'), el('span', ' · ', 'sep'), el('span', T.seen[m.last_seen.from], 'under'));
        texts.push(c[1](m));
      } else if (c[0] === 'os' && m.os_name && m.os) {
        // The name, the report's own text under it.
        td.append(el('span', m.os_name, 'whole'), el('span', ' · ', 'sep'), el('span', cut(m.os), 'under'));
        texts.push(osText(m));
      } else {
        const t = c[1](m);
        const text = t === null || t === undefined ? '' : String(t);
        // A long value is cut in its cell, so the other columns stay in view: whole in the
        // cell's tip and in the detail, and for the filter.
        td.textContent = cut(text);
        if (td.textContent !== text) td.title = text;
        texts.push(text);
      }
      tr.append(td);
    }
    texts.push(m.inn || '', factsSearch(m));
    tr.addEventListener('click', () => { setCurrent(index); openDetail(m); });
    return { tr, m, search: texts.join('\n').toLowerCase(), software: softwareSearch(m) };
  }
  const rows = machines.map(renderRow);
  let order = rows.slice();  // the rows in the order shown, filtered out ones too

  // The keyboard: Tab reaches one row, the current machine's; the arrows move it, Enter opens
  // it. The current machine stays current across sorting and filtering, and keeps the focus
  // where its row had it.
  let current = rows.length ? 0 : -1;
  function setCurrent(index, focus) {
    if (current >= 0) rows[current].tr.tabIndex = -1;
    current = index;
    if (current < 0) return;
    rows[current].tr.tabIndex = 0;
    if (focus) rows[current].tr.focus();
  }
  // The rows in their order (after a sort; a filter only hides rows), the current machine kept.
  function redraw(reordered) {
    const focused = current >= 0 && document.activeElement === rows[current].tr;
    if (reordered) {
      const f = document.createDocumentFragment();
      for (const r of order) f.append(r.tr);
      tbody.append(f);
    }
    if (current < 0 || rows[current].tr.hidden) {
      const first = order.find(r => !r.tr.hidden);
      setCurrent(first ? Number(first.tr.dataset.index) : -1);
    } else {
      setCurrent(current, focused);
    }
  }
  tbody.addEventListener('keydown', e => {
    const tr = e.target.closest('tr');
    if (!tr || tr.parentNode !== tbody) return;
    const visible = order.filter(r => !r.tr.hidden);
    const at = visible.findIndex(r => r.tr === tr);
    let to = null;
    if (e.key === 'Enter') { openDetail(rows[Number(tr.dataset.index)].m); e.preventDefault(); return; }
    if (e.key === 'ArrowDown') to = at + 1;
    else if (e.key === 'ArrowUp') to = at - 1;
    else if (e.key === 'Home') to = 0;
    else if (e.key === 'End') to = visible.length - 1;
    else if (e.key === 'PageDown') to = at + 10;
    else if (e.key === 'PageUp') to = at - 10;
    else return;
    e.preventDefault();
    to = Math.max(0, Math.min(visible.length - 1, to));
    setCurrent(Number(visible[to].tr.dataset.index), true);
  });
  redraw(true);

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
    order = rows.slice().sort((a, b) => {
      const x = key(a.m), y = key(b.m);
      if (x === null || x === undefined || x === '') return y === null || y === undefined || y === '' ? 0 : 1;
      if (y === null || y === undefined || y === '') return -1;
      const c = figure ? x - y : collator.compare(String(x), String(y));
      return descending ? -c : c;
    });
    redraw(true);
    for (const th of headRow.children) th.removeAttribute('aria-sort');
    headRow.children[i].setAttribute('aria-sort', descending ? 'descending' : 'ascending');
  }

  filter.addEventListener('input', () => {
    const words = filter.value.toLowerCase().split(/\s+/).filter(w => w);
    for (const r of rows) r.tr.hidden = !words.every(w => r.search.includes(w) || r.software.includes(w));
    redraw(false);
    const n = countShown();
    document.documentElement.dataset.filtered = String(n);
    performance.mark('inventory-filtered');
  });

  // The software view: each program with how many machines have it, in which versions; a row
  // opens the list of its machines, each of which opens its detail.
  function buildSoftware(box) {
    const programs = new Map();
    for (const m of machines) {
      const list = softwareOf(m);
      if (!list) continue;
      for (const [name, version, publisher] of list) {
        if (typeof name !== 'string' || !name) continue;
        let p = programs.get(name);
        if (!p) programs.set(name, p = { name, publisher, machines: new Map() });
        if (!p.publisher && publisher) p.publisher = publisher;
        const versions = p.machines.get(m) || [];
        versions.push(version === null || version === undefined ? T.unknown : version);
        p.machines.set(m, versions);
      }
    }
    const collator = new Intl.Collator(ru ? 'ru' : 'en', { numeric: true, sensitivity: 'base' });
    const list = Array.from(programs.values()).sort((a, b) =>
      b.machines.size - a.machines.size || collator.compare(a.name, b.name));
    const versionsOf = p => {
      const counts = new Map();
      for (const vs of p.machines.values()) for (const v of new Set(vs)) counts.set(v, (counts.get(v) || 0) + 1);
      return Array.from(counts.entries()).sort((a, b) => b[1] - a[1] || collator.compare(a[0], b[0]));
    };
    const tools = el('div', null, 'tools');
    const search = el('input');
    search.type = 'search';
    search.placeholder = T.software_filter;
    search.setAttribute('aria-label', T.software_filter);
    const count = el('span', '', 'shown');
    tools.append(search, count);
    const t = el('table', null, 'programs');
    const head = el('thead');
    head.append(cellRow('th', [T.program, T.machines_view, T.versions, T.publisher]));
    const body = el('tbody');
    t.append(head, body);
    const entries = list.map(p => {
      const versions = versionsOf(p);
      const tr = el('tr');
      tr.tabIndex = -1;
      tr.append(el('td', p.name), el('td', numbers.format(p.machines.size), 'number'),
        el('td', versions.map(([v, n]) => v + ' (' + numbers.format(n) + ')').join(', ')), el('td', p.publisher || ''));
      tr.addEventListener('click', () => toggle(entry));
      const entry = { tr, p, open: null, search: [p.name, p.publisher || '', ...versions.map(v => v[0])].join('\n').toLowerCase() };
      return entry;
    });
    // A program's machines, in a row after its own.
    function toggle(entry) {
      if (entry.open) { entry.open.remove(); entry.open = null; entry.tr.removeAttribute('aria-expanded'); return; }
      const row = el('tr', null, 'program-machines');
      const td = el('td');
      td.colSpan = 4;
      td.append(el('p', entry.p.name + ' — ' + counted('on_machines', entry.p.machines.size), 'muted'));
      const ul = el('ul');
      const sorted = Array.from(entry.p.machines.entries()).sort((a, b) => collator.compare(a[0].computer || '', b[0].computer || ''));
      for (const [m, versions] of sorted) {
        const li = el('li');
        const open = el('button', m.computer || '?');
        open.type = 'button';
        open.addEventListener('click', () => openDetail(m));
        li.append(open, el('span', ' ' + (m.organization ? '— ' + cut(m.organization) + ' ' : '') + '· ' + versions.join(', '), 'muted'));
        ul.append(li);
      }
      td.append(ul);
      row.append(td);
      entry.tr.after(row);
      entry.tr.setAttribute('aria-expanded', 'true');
      entry.open = row;
    }
    let current = entries.length ? entries[0] : null;
    const focusable = e => { if (current) current.tr.tabIndex = -1; current = e; if (e) e.tr.tabIndex = 0; };
    focusable(current);
    body.addEventListener('keydown', e => {
      const at = entries.findIndex(x => x.tr === e.target);
      if (at < 0) return;
      if (e.key === 'Enter' || e.key === ' ') { e.preventDefault(); toggle(entries[at]); return; }
      const visible = entries.filter(x => !x.tr.hidden);
      const i = visible.indexOf(entries[at]);
      const to = e.key === 'ArrowDown' ? i + 1 : e.key === 'ArrowUp' ? i - 1 : e.key === 'Home' ? 0 : e.key === 'End' ? visible.length - 1 : null;
      if (to === null) return;
      e.preventDefault();
      const next = visible[Math.max(0, Math.min(visible.length - 1, to))];
      focusable(next);
      next.tr.focus();
    });
    const f = document.createDocumentFragment();
    for (const e of entries) f.append(e.tr);
    body.append(f);
    const shownCount = () => {
      const n = entries.reduce((a, e) => a + (e.tr.hidden ? 0 : 1), 0);
      count.textContent = T.shown + ' ' + numbers.format(n) + ' ' + T.of + ' ' + numbers.format(entries.length);
    };
    shownCount();
    search.addEventListener('input', () => {
      const words = search.value.toLowerCase().split(/\s+/).filter(w => w);
      for (const e of entries) {
        e.tr.hidden = !words.every(w => e.search.includes(w));
        if (e.open) e.open.hidden = e.tr.hidden;
      }
      if (current && current.tr.hidden) focusable(entries.find(e => !e.tr.hidden) || null);
      shownCount();
    });
    const wrap = el('div', null, 'table-wrap');
    wrap.append(t);
    if (!entries.length) wrap.append(el('p', T.no_software, 'muted'));
    box.append(tools, wrap);
  }
  addView('software', T.software_title, buildSoftware);
  showView('machines');

  // The detail of a machine, its history built only when it is opened.
  const aside = el('aside');
  aside.hidden = true;
  aside.tabIndex = -1;
  document.body.append(aside);
  let opener = null;  // what had the focus when the detail opened: it gets it back
  function closeDetail() {
    aside.hidden = true;
    if (opener && opener.isConnected) opener.focus();
    opener = null;
  }
  aside.addEventListener('keydown', e => { if (e.key === 'Escape') closeDetail(); });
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
  // A table of the detail: its title, its header, a row per item.
  function detailTable(cls, title, head, items, row) {
    if (!items.length) return;
    aside.append(el('h2', title));
    const t = el('table', null, cls);
    t.append(cellRow('th', head));
    for (const item of items) t.append(cellRow('td', row(item)));
    aside.append(t);
  }
  // The facts of the machine's latest run: what it is, its disks, modules, monitors, adapters
  // and software.
  function factsDetail(m) {
    const f = factsOf(m);
    if (!f) return;
    const id = f.identity || {}, sys = id.system || {}, board = id.baseboard || {}, bios = id.bios || {}, os = f.os || {};
    const known = (obj, key) => obj[key] !== null && obj[key] !== undefined ? String(obj[key]) : null;
    const about = [
      [T.model, joined(sys.manufacturer, sys.product, sys.version)],
      [T.serial, known(sys, 'serial')],
      [T.uuid, known(sys, 'uuid')],
      [T.board, joined(board.manufacturer, board.product, board.serial ? '· ' + board.serial : null)],
      [T.bios, joined(bios.vendor, bios.version, bios.date ? '(' + bios.date + ')' : null)],
      // The edition is the registry's code for what the name says ("Professional").
      [T.os, joined(os.name, os.version, os.build)]
    ].filter(r => r[1]);
    if (about.length) {
      aside.append(el('h2', T.hardware));
      const t = el('table', null, 'about');
      for (const [k, v] of about) t.append(cellRow('td', [k, v]));
      aside.append(t);
    }
    detailTable('disks', T.disks_title, [T.model, T.serial, T.size, T.kind, T.health], listOf(f, 'disks'), d =>
      [d.model, d.serial, bytesText(d.size_bytes), joined(d.ssd === true ? T.ssd : d.ssd === false ? T.hdd : null, d.bus),
        named(T.health_values, d.health)]);
    detailTable('memory', T.memory_title, [T.slot, T.size, T.type, T.maker, T.serial], listOf(f, 'memory'), d =>
      [d.slot, bytesText(d.size_bytes), joined(d.type, typeof d.speed_mts === 'number' ? numbers.format(d.speed_mts) + ' ' + T.mts : null),
        joined(d.manufacturer, d.part_number), d.serial]);
    detailTable('monitors', T.monitors_title, [T.model, T.serial, T.resolution, T.made], listOf(f, 'monitors'), d =>
      [joined(d.maker, d.model), d.serial, typeof d.width_px === 'number' ? screenText(d.width_px + 'x' + d.height_px) : '',
        d.year === null || d.year === undefined ? '' : String(d.year)]);
    detailTable('adapters', T.adapters_title, [T.name_adapter, T.mac, T.kind, T.speed, T.addresses], listOf(f, 'network'), d =>
      [d.name, d.mac, named(T.adapter_kinds, d.kind),
        typeof d.speed_mbps === 'number' ? numbers.format(d.speed_mbps) + ' ' + T.mbps : '',
        Array.isArray(d.ipv4) ? d.ipv4.join(', ') : '']);
    const software = softwareOf(m);
    if (software) {
      const box = el('details', null, 'software');
      const head = el('summary');
      head.append(el('span', T.software_title), el('span', numbers.format(software.length), 'count'));
      box.append(head);
      box.addEventListener('toggle', () => {
        if (!box.open || box.dataset.built) return;
        box.dataset.built = '1';
        const t = el('table');
        t.append(cellRow('th', [T.program, T.version, T.publisher]));
        for (const p of software) t.append(cellRow('td', p));
        box.append(t);
      });
      aside.append(box);
    }
  }
  function openDetail(m) {
    if (aside.hidden) opener = document.activeElement;
    aside.replaceChildren();
    const close = el('button', T.close);
    close.type = 'button';
    close.addEventListener('click', closeDetail);
    aside.append(close, el('h2', (m.computer || '?') + ' — ' + (m.organization || '')));
    const facts = el('p', [osText(m), m.processor, gb(m.memory_kb), m.local_ip].filter(v => v).join(' · '), 'muted');
    aside.append(facts);
    if (m.flags.length) {
      aside.append(el('h2', T.flags_title));
      const ul = el('ul', null, 'flags');
      for (const f of m.flags) ul.append(el('li', flagText(f) + (f.detail ? ': ' + f.detail : '')));
      aside.append(ul);
    }
    factsDetail(m);
    aside.append(el('h2', T.drives_title));
    const drives = el('table', null, 'drives');
    drives.append(cellRow('th', [T.drive, T.type, T.fs, T.free, T.name, T.serial]));
    for (const d of m.drives)
      drives.append(cellRow('td', [d.drive, driveType(d.type), d.fs, gb(d.free_kb), d.name, d.serial]));
    aside.append(drives);
    aside.append(el('h2', T.history));
    const history = el('table', null, 'history');
    aside.append(history);
    // The runs that changed something, the first and the latest; the others counted.
    const fill = every => {
      history.replaceChildren(cellRow('th', [T.run, T.last_seen, T.changes]));
      const runs = m.history.slice().reverse();
      let quiet = 0;
      runs.forEach((h, i) => {
        const plain = !h.first && !h.changes.length && h.complete;
        if (plain && i > 0 && !every) { ++quiet; return; }
        const tr = el('tr');
        const when = el('td', h.last_seen ? dateText(h.last_seen.at) : '');
        if (h.last_seen) when.append(el('span', ' · ' + T.seen[h.last_seen.from], 'seen'));
        tr.append(el('td', h.run), when);
        const what = el('td');
        if (h.first) what.append(el('span', T.first_run, 'change muted'));
        for (const c of h.changes) what.append(el('span', changeText(c), 'change'));
        if (!h.first && !h.changes.length) what.append(el('span', T.no_change, 'change muted'));
        if (!h.complete) what.append(el('span', T.not_complete, 'change flag'));
        tr.append(what);
        history.append(tr);
      });
      if (!quiet) return;
      const tr = el('tr', null, 'unchanged');
      const td = el('td', counted('unchanged', quiet) + ' ');
      td.colSpan = 3;
      const all = el('button', T.show_all);
      all.type = 'button';
      all.addEventListener('click', () => fill(true));
      td.append(all);
      tr.append(td);
      history.append(tr);
    };
    fill(false);
    aside.hidden = false;
    aside.dataset.machine = String(m.run);
    close.focus();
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
  chart(T.os_chart, tally(machines.map(m => m.os_name || m.os || T.unknown)));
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
