// The inventory page in Debian's Chromium, driven through its DevTools protocol: what it shows
// against --read's JSON, sorting, the filter, a machine's detail and history, the flags, hostile
// texts, and that it runs nothing but itself and asks the network for nothing. The page read from
// a store against the page of the same runs read from their file, and the section its newest
// import leads with.
//   node page_test.js PAGE_EN PAGE_RU LATEST_JSONL SHOTS_DIR PAGE_OF_NOTHING
//                     STORE_PAGE STORE_PAGE_RU FILE_PAGE_OF_THE_STORES_RUNS STEADY_PAGE_RU
//                     FACTS_STORE_PAGE
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const { execFileSync } = require('child_process');
const puppeteer = require('puppeteer-core');

const [pageEn, pageRu, latestFile, shots, pageEmpty, storePage, storePageRu, storeFilePage, steadyPage,
  factsStorePage] =
  process.argv.slice(2);
const latest = fs.readFileSync(latestFile, 'utf8').trim().split('\n').map(l => JSON.parse(l));
let failures = 0;
function check(name, expected, actual) {
  const e = JSON.stringify(expected), a = JSON.stringify(actual);
  if (e === a) { console.log('ok   ' + name); return; }
  failures++;
  console.log('FAIL ' + name + '\n  expected: ' + e + '\n  actual:   ' + a);
}

(async () => {
  const chromium = execFileSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim();
  // In the caller's temporary folder (TMPDIR), which it removes: other runs' profiles are theirs.
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'kadmar-page-chromium-'));
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    '--user-data-dir=' + profile, '--window-size=1400,1000'];
  // Chromium's sandbox needs a user namespace of its own, which root does without and a chroot
  // cannot make: there it runs with the sandbox's flag.
  const userNamespace = (() => {
    try { execFileSync('unshare', ['-U', 'true'], { stdio: 'ignore' }); return true; } catch (e) { return false; }
  })();
  if ((process.getuid && process.getuid() === 0) || !userNamespace) args.push('--no-sandbox');
  const browser = await puppeteer.launch({ executablePath: chromium, headless: true, args,
    ignoreDefaultArgs: ['--headless=new'], defaultViewport: { width: 1400, height: 1000 } });
  try {
    // A reader's locale and time zone, which the page's dates follow whatever its language.
    async function open(file, reader = {}) {
      const page = await browser.newPage();
      if (reader.locale) await (await page.createCDPSession()).send('Emulation.setLocaleOverride', { locale: reader.locale });
      if (reader.timezone) await page.emulateTimezone(reader.timezone);
      const seen = { errors: [], requests: [], violations: [] };
      const url = 'file://' + path.resolve(file);
      page.on('console', m => { if (m.type() === 'error') seen.errors.push(m.text()); });
      page.on('pageerror', e => seen.errors.push(String(e)));
      page.on('request', r => { if (r.url() !== url) seen.requests.push(r.url()); });
      await page.evaluateOnNewDocument(() => {
        window.__violations = [];
        document.addEventListener('securitypolicyviolation',
          e => window.__violations.push(e.violatedDirective + ' ' + e.blockedURI));
      });
      await page.goto(url, { waitUntil: 'load' });
      await page.waitForFunction(() => document.documentElement.dataset.ready === '1', { timeout: 60000 });
      seen.violations = await page.evaluate(() => window.__violations);
      return { page, seen };
    }
    const shot = async (page, name) => page.screenshot({ path: path.join(shots, name + '.png'), fullPage: false });

    const { page, seen } = await open(pageEn, { locale: 'de-DE', timezone: 'Asia/Tokyo' });
    await shot(page, 'page-en');
    // A cell's whole value: its tip where the cell shows it cut.
    const cells = () => page.$$eval('tbody tr', rows => rows.filter(r => !r.hidden)
      .map(r => Array.from(r.children, td => td.title || td.textContent)));
    const header = await page.$$eval('thead th', ths => ths.map(th => th.textContent));
    const col = name => header.indexOf(name);

    // Summary and rows against --read --latest.
    check('summary: machines', String(latest.length),
      await page.$eval('[data-summary="machines"] .figure', e => e.textContent));
    check('summary: runs', String(latest.reduce((a, r) => a + r.runs_seen, 0)),
      await page.$eval('[data-summary="runs"] .figure', e => e.textContent));
    const rows = await cells();
    check('one row per machine', latest.length, rows.length);
    check('rows: organization, computer, address, runs seen as --read gives them',
      latest.map(r => [r.organization.name, r.system.computer_name, r.system.local_ip, String(r.runs_seen)]),
      rows.map(c => [c[col('Organization')], c[col('Computer')], c[col('Local address')], c[col('Runs seen')]]));
    // Windows by its product name, the report's own text beside it; the facts' build where a
    // run has them (even machines), else the report's.
    check('rows: Windows by its name, beside the report\'s text',
      latest.map(r => (/19045/.test(r.system.os) ? 'Windows 10 22H2 (10.0.19045)' : 'Windows 7 SP1 (6.1.7601)') +
        ' · ' + r.system.os),
      rows.map(c => c[col('OS')]));

    // Last seen: the facts line's time, else the stamp, else nothing (a file has no import
    // time); in the reader's locale and time zone (de-DE, Tokyo), not the page's language's.
    const lastSeen = Object.fromEntries(rows.map(c => [c[col('Computer')], c[col('Last seen')]]));
    check('last seen: by the facts line, in the reader\'s locale and zone', ['03.01.2026', '14:00', 'by its facts'],
      ['03.01.2026', '14:00', 'by its facts'].filter(w => lastSeen['PC-00000'].includes(w)));
    check('last seen: by the stamp where the run has no facts line', ['03.01.2026', '15:01', 'by its stamp'],
      ['03.01.2026', '15:01', 'by its stamp'].filter(w => lastSeen['PC-00001'].includes(w)));
    check('last seen: a run with neither shows none', '', lastSeen['PC-00005']);

    // Hostile texts show as typed and run nothing.
    check('a hostile name runs nothing', [undefined, 0],
      await page.evaluate(() => [window.__pwned, document.querySelectorAll('img, b').length]));
    check('a hostile name shows as typed', latest[0].organization.name, rows[0][col('Organization')]);
    check('"</tr>" in a name makes no row', latest[1].organization.name, rows[1][col('Organization')]);

    // A 5 000-letter word as a name: cut in its cell, the columns after it still in view, and
    // whole in the detail.
    const long = latest[2].organization.name;
    const cut = await page.$eval('tbody tr:nth-child(3)', (r, at) => {
      const td = r.children[at];
      return [td.textContent.length, td.textContent.endsWith('…'), td.title.length,
        r.lastElementChild.getBoundingClientRect().right <= document.documentElement.clientWidth,
        document.documentElement.scrollWidth <= document.documentElement.clientWidth];
    }, col('Organization'));
    check('a long name: cut with an ellipsis, whole in its tip, every column in view',
      [121, true, long.length, true, true], cut);

    await page.click('th[data-column="last_seen"]');
    const seenOrder = (await cells()).map(c => c[col('Computer')]);
    check('sort by last seen: the machine seen at no time last', 'PC-00005', seenOrder[seenOrder.length - 1]);
    check('sort by last seen: by the time, not the text (08:00 by facts before 09:01 by stamp)',
      true, seenOrder.indexOf('PC-00000') < seenOrder.indexOf('PC-00001'));

    // Sorting by memory, both ways; figures as numbers, not as text.
    const memory = async () => (await cells()).map(c => c[col('Memory')]);
    const kb = latest.map(r => r.system.memory_kb.physical_total);
    const gb = v => new Intl.NumberFormat('en-US', { maximumFractionDigits: 1 }).format(v / 1048576) + ' GB';
    await page.click('th[data-column="memory"]');
    check('sort by memory, ascending', kb.slice().sort((a, b) => a - b).map(gb), await memory());
    check('sort marks its column', 'ascending', await page.$eval('th[data-column="memory"]', th => th.getAttribute('aria-sort')));
    await page.click('th[data-column="memory"]');
    check('sort by memory, descending', kb.slice().sort((a, b) => b - a).map(gb), await memory());
    await shot(page, 'page-sorted');
    await page.click('th[data-column="computer"]');
    check('sort by computer', latest.map(r => r.system.computer_name).sort(),
      (await cells()).map(c => c[col('Computer')]));

    // The filter: every word must match; the page marks when it has answered.
    await page.type('input[type="search"]', 'pc-00007');
    await page.waitForFunction(() => document.documentElement.dataset.filtered !== undefined);
    check('filter by a name', [['PC-00007']], (await cells()).map(c => [c[col('Computer')]]));
    await shot(page, 'page-filtered');
    await page.$eval('input[type="search"]', i => { i.value = ''; });
    await page.type('input[type="search"]', 'Windows 19045');
    const upgraded = latest.filter(r => /19045/.test(r.system.os)).map(r => r.system.computer_name).sort();
    check('filter: every word', upgraded, (await cells()).map(c => c[col('Computer')]).sort());
    await page.$eval('input[type="search"]', i => { i.value = ''; i.dispatchEvent(new Event('input')); });
    check('an empty filter shows all', latest.length, (await cells()).length);

    // Flags: the rows that need a look, and why.
    const flags = await page.$$eval('tbody tr', rs => Object.fromEntries(rs.map(r =>
      [r.children[1].textContent, Array.from(r.querySelectorAll('.flag'), f => f.textContent)])));
    check('flag: less than 5 GB free', true, flags['PC-00002'].includes('Less than 5 GB free (C)'));
    check('flag: memory decreased', true, flags['PC-00001'].includes('Memory decreased'));
    check('flag: a drive gone', true, flags['PC-00003'].includes('A drive gone (Z)'));
    check('flag: OS changed', true, flags['PC-00000'].includes('OS changed'));
    check('no flag on a machine with nothing to look at', [], flags['PC-00004']);
    check('flagged rows stand out', true, await page.$$eval('tbody tr', rs =>
      rs.every(r => r.classList.contains('flagged') === (r.querySelectorAll('.flag').length > 0))));

    // A machine's detail: its drives, its history built when it is opened.
    check('no history before a machine is opened', 0, await page.$$eval('aside table.history', t => t.length));
    const rowOf = name => page.evaluateHandle(n => Array.from(document.querySelectorAll('tbody tr'))
      .find(r => r.children[1].textContent === n), name);
    await (await rowOf('PC-00001')).click();
    await page.waitForSelector('aside:not([hidden]) table.history');
    const history = await page.$$eval('aside table.history tr', rs => rs.slice(1).map(r => r.children[2].textContent));
    check('history: the stamp\'s date in the reader\'s locale and zone', '03.01.2026, 15:01 · by its stamp',
      await page.$eval('aside table.history tr:nth-child(2)', r => r.children[1].textContent));
    check('history: one row per run, the latest first', 3, history.length);
    check('history: what changed', true, history[0].includes('Memory: 8 GB → 4 GB'));
    check('history: the first run', 'first run', history[2]);
    const drives = await page.$$eval('aside table.drives tr', rs => rs.slice(1).map(r => r.children[4].textContent));
    check('detail: drive types by name', ['removable', 'fixed', 'CD', 'network'],
      await page.$$eval('aside table.drives tr', rs => rs.slice(1).map(r => r.children[1].textContent)));
    check('detail: every drive, a hostile label as typed', latest[1].drives.map(d => d.name), drives);
    await shot(page, 'page-detail');
    await page.click('aside button');
    check('the detail closes', true, await page.$eval('aside', a => a.hidden));
    await (await rowOf('PC-00002')).click();
    await page.waitForSelector('aside:not([hidden])');
    check('a long name: whole in the detail, within it', [true, true], await page.$eval('aside',
      (a, name) => [a.querySelector('h2').textContent.endsWith(name), a.scrollWidth <= a.clientWidth], long));
    await page.click('aside button');
    // A screen's size in one form, the report's "1366 X 768" and the history's "1366x768" alike.
    await (await rowOf('PC-00005')).click();
    await page.waitForSelector('aside:not([hidden]) table.history');
    check('a screen in one form, in its row and its history', ['1366 × 768', 'Screen: 1920 × 1080 → 1366 × 768'],
      [(await cells()).find(c => c[col('Computer')] === 'PC-00005')[col('Screen')],
        await page.$$eval('aside table.history .change', s => s.map(e => e.textContent).find(t => t.startsWith('Screen')))]);
    await page.click('aside button');

    // The keyboard: headers sort with Enter and Space; Tab reaches the current machine's row,
    // the arrows move it, Enter opens it, Escape gives the focus back; the current machine
    // stays current when the table is sorted or filtered.
    const focused = () => page.evaluate(() => {
      const a = document.activeElement;
      return a.tagName === 'TH' ? 'th:' + a.dataset.column : a.tagName === 'TR' ? 'tr:' + a.children[1].textContent
        : a.tagName === 'BUTTON' ? 'button' : a.tagName;
    });
    const sortOf = column => page.$eval('th[data-column="' + column + '"]', th => th.getAttribute('aria-sort'));
    await page.focus('th[data-column="processor"]');
    await page.keyboard.press('Enter');
    check('keyboard: Enter on a header sorts', 'ascending', await sortOf('processor'));
    const scrolled = await page.evaluate(() => window.scrollY);
    await page.keyboard.press(' ');
    check('keyboard: Space on a header sorts the other way, the page not scrolled', ['descending', scrolled],
      [await sortOf('processor'), await page.evaluate(() => window.scrollY)]);
    await page.focus('th[data-column="computer"]');
    await page.keyboard.press('Enter');
    await page.keyboard.press(' ');
    await page.focus('th:last-child');
    await page.keyboard.press('Tab');
    check('keyboard: Tab from the headers reaches the row last opened', 'tr:PC-00005', await focused());
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('End');
    await page.keyboard.press('ArrowUp');
    check('keyboard: the arrows, Home and End move between rows', 'tr:PC-00001', await focused());
    await page.keyboard.press('Enter');
    check('keyboard: Enter opens the row\'s machine, the focus in its detail', ['PC-00001', 'button'],
      [await page.$eval('aside:not([hidden]) h2', h => h.textContent.split(' — ')[0]), await focused()]);
    await page.keyboard.press('Escape');
    check('keyboard: Escape closes the detail and gives the focus back to its row', [true, 'tr:PC-00001'],
      [await page.$eval('aside', a => a.hidden), await focused()]);
    const tabRow = () => page.$$eval('tbody tr', rs => rs.filter(r => r.tabIndex === 0).map(r => r.children[1].textContent));
    await page.focus('th[data-column="computer"]');
    await page.keyboard.press('Enter');
    await page.focus('th:last-child');
    await page.keyboard.press('Tab');
    check('keyboard: after sorting, Tab goes back to the same machine, not the first row', 'tr:PC-00001', await focused());
    await page.type('input[type="search"]', 'pc-0000');
    check('keyboard: a filter that keeps the machine keeps it current', ['PC-00001'], await tabRow());
    await page.$eval('input[type="search"]', i => { i.value = 'pc-00007'; i.dispatchEvent(new Event('input')); });
    check('keyboard: a filter that hides it makes the first row shown current', ['PC-00007'], await tabRow());
    await page.$eval('input[type="search"]', i => { i.value = ''; i.dispatchEvent(new Event('input')); });

    // The facts: the filter finds a machine by a serial, a MAC (either form), a monitor's
    // serial, a program's name.
    const findBy = async words => {
      await page.$eval('input[type="search"]', (i, w) => { i.value = w; i.dispatchEvent(new Event('input')); }, words);
      return (await cells()).map(c => c[col('Computer')]);
    };
    const found = [];
    for (const words of ['SN00004X', 's3z00006w', '02:00:00:00:00:08', '02-00-00-00-00-08', 'MON00010', 'libreoffice',
      'libreoffice pc-00006', 'M16KT42A'])
      found.push(await findBy(words));
    check('filter: by a system and a disk serial, a MAC, a monitor serial, a program, the firmware',
      [['PC-00004'], ['PC-00006'], ['PC-00008'], ['PC-00008'], ['PC-00010'], ['PC-00002', 'PC-00006', 'PC-00010'],
        ['PC-00006'], ['PC-00000', 'PC-00002', 'PC-00004', 'PC-00006', 'PC-00008', 'PC-00010']], found);
    await findBy('');

    // A machine's detail with its facts; its latest run names its software list by the hash
    // alone, the list written whole in its first run.
    await (await rowOf('PC-00002')).click();
    await page.waitForSelector('aside:not([hidden]) table.about');
    const table = sel => page.$$eval('aside ' + sel + ' tr', rs => rs.map(r => Array.from(r.children, c => c.textContent)));
    check('detail: what the machine is', [['Model', 'LENOVO 10MQS0 ThinkCentre M702'], ['Serial', 'SN00002X'],
      ['UUID', '4C4C4544-0000-4000-8000-000000000002'], ['Board', 'LENOVO 3102 · BB00002'],
      ['Firmware', 'LENOVO M16KT42A (03/03/2024)'], ['OS', 'Windows 7 Professional 6.1 7601']], await table('table.about'));
    check('detail: its disks with their size and health', [['Model', 'Serial', 'Size', 'Kind', 'Health'],
      ['Samsung SSD 860 EVO', 'S3Z00002W', '465.8 GB', 'SSD SATA', 'failing']], await table('table.disks'));
    check('detail: its memory modules', [['DIMM1', '8 GB', 'DDR4 2,666 MT/s', 'Samsung M378A1K43CB2', 'MM000020'],
      ['DIMM2', '8 GB', 'DDR4 2,666 MT/s', 'Samsung M378A1K43CB2', 'MM000021']], (await table('table.memory')).slice(1));
    check('detail: its monitors and adapters', [[['DEL DELL P2419H', 'MON00002', '1920 × 1080', '2019']],
      [['Ethernet', '02:00:00:00:00:02', 'wired', '1,000 Mbit/s', '10.0.0.2/24']]],
      [(await table('table.monitors')).slice(1), (await table('table.adapters')).slice(1)]);
    await page.click('aside details.software summary');
    await page.waitForSelector('aside details.software table');
    check('detail: its software, from the list its hash names', [['7-Zip', '19.00', 'Igor Pavlov'],
      ['Mozilla Firefox', '115.6.0', 'Mozilla'], ['LibreOffice', '7.5.9', 'The Document Foundation']],
      (await table('details.software table')).slice(1));
    await shot(page, 'page-machine-facts');
    await page.click('aside button');
    await (await rowOf('PC-00000')).click();
    await page.waitForSelector('aside:not([hidden]) table.disks');
    check('detail: a value named like a script\'s member shows as written', 'toString',
      await page.$eval('aside table.disks tr:nth-child(2)', r => r.children[4].textContent));
    await page.click('aside button');
    await (await rowOf('PC-00001')).click();
    check('detail: a machine without facts shows none', [0, 0],
      [(await page.$$('aside table.about')).length, (await page.$$('aside details.software')).length]);
    await page.click('aside button');

    // The software view: each program, on how many machines, in which versions; a click opens
    // its machines, and a machine there its detail. A hostile program name as typed.
    await page.click('nav.views button[data-view="software"]');
    await page.waitForSelector('section[data-view="software"]:not([hidden]) table.programs');
    check('software view: the machines\' view hidden', true, await page.$eval('section[data-view="machines"]', s => s.hidden));
    const programs = await page.$$eval('table.programs tbody tr', rs => rs.map(r => Array.from(r.children, c => c.textContent)));
    check('software view: each program, its machines, its versions', [
      ['7-Zip', '6', '19.00 (3), 23.01 (3)', 'Igor Pavlov'], ['Mozilla Firefox', '6', '115.6.0 (6)', 'Mozilla'],
      ['LibreOffice', '3', '7.5.9 (3)', 'The Document Foundation'],
      ['<img src=x onerror="window.__pwned=1">Tool', '1', 'none (1)', '']], programs);
    await page.$eval('table.programs tbody tr:nth-child(3)', r => r.click());
    check('software view: a program opens its machines', ['PC-00002', 'PC-00006', 'PC-00010'],
      await page.$$eval('tr.program-machines button', bs => bs.map(b => b.textContent)));
    await shot(page, 'page-software');
    await page.$eval('tr.program-machines button', b => b.click());
    await page.waitForSelector('aside:not([hidden])');
    check('software view: a machine of the list opens its detail', 'PC-00002',
      await page.$eval('aside h2', h => h.textContent.split(' — ')[0]));
    await page.keyboard.press('Escape');
    await page.focus('table.programs tbody tr');
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('Enter');
    check('software view: from the keyboard too', ['Mozilla Firefox', 6],
      [await page.evaluate(() => document.activeElement.children[0].textContent),
        await page.$$eval('tr.program-machines', rs => rs[0].previousSibling.children[0].textContent === 'Mozilla Firefox'
          ? rs[0].querySelectorAll('button').length : 0)]);
    await page.type('section[data-view="software"] input[type="search"]', 'zip');
    check('software view: its filter', ['7-Zip'], await page.$$eval('table.programs tbody > tr:not(.program-machines)',
      rs => rs.filter(r => !r.hidden).map(r => r.children[0].textContent)));
    check('software view: a hostile name runs nothing', [undefined, 0],
      await page.evaluate(() => [window.__pwned, document.querySelectorAll('img, b').length]));
    await page.click('nav.views button[data-view="machines"]');

    check('charts drawn as inline SVG', 3, await page.$$eval('.chart svg', s => s.length));
    check('no console error', [], seen.errors);
    check('no request beyond the page', [], seen.requests);
    check('nothing the policy blocked', [], seen.violations);
    check('the policy forbids what the page does not use', true, await page.$eval(
      'meta[http-equiv="Content-Security-Policy"]', m => /^default-src 'none'; style-src 'sha256-[^']+'; script-src 'sha256-[^']+'/.test(m.content)));

    // In Russian under a Russian locale.
    const ru = await open(pageRu);
    await ru.page.click('th[data-column="organization"]');
    await shot(ru.page, 'page-ru');
    check('Russian: the title and a column', ['Инвентаризация', 'Организация'],
      await ru.page.evaluate(() => [document.querySelector('h1').textContent, document.querySelector('th').textContent]));
    // A machine's facts in Russian, whose words are longer: the detail within its width.
    await ru.page.evaluate(() => Array.from(document.querySelectorAll('tbody tr'))
      .find(r => r.children[1].textContent === 'PC-00002').click());
    await ru.page.waitForSelector('aside:not([hidden]) table.memory');
    check('Russian: a machine\'s facts within the detail\'s width', true,
      await ru.page.$eval('aside', a => a.scrollWidth <= a.clientWidth));
    check('Russian: no console error', [], ru.seen.errors);

    // A report with no run: a page that says so, without an error.
    const empty = await open(pageEmpty);
    check('no run: the summary says none, no row', ['0', 0],
      [await empty.page.$eval('[data-summary="machines"] .figure', e => e.textContent),
        (await empty.page.$$('tbody tr')).length]);
    check('no run: no console error', [], empty.seen.errors);

    // From a store: the same page as from the report file of its runs, led by the newest import.
    const store = await open(storePage), file = await open(storeFilePage);
    await shot(store.page, 'readdb-store-en');
    const dataOf = p => p.evaluate(() => JSON.parse(document.getElementById('inventory-data').textContent));
    const stored = await dataOf(store.page), fromFile = await dataOf(file.page);
    const news = stored.news;
    delete stored.news;
    // A run with no time of its own is seen when the store imported it; a file has no such time.
    const unstamped = stored.machines.find(m => m.computer === 'PC-00005');
    check('store: a run without facts or stamp is seen at its import', { at: news.imported_at, from: 'import' },
      unstamped.last_seen);
    check('store: and so is each of its runs', [true, true, true],
      unstamped.history.map(h => h.last_seen !== null && h.last_seen.from === 'import'));
    unstamped.last_seen = null;
    for (const h of unstamped.history) h.last_seen = null;
    check('store: the data of the page from its file', fromFile, stored);
    const bodyRows = p => p.$$eval('tbody tr', rs => rs.map(r => Array.from(r.children, td => td.textContent)
      .filter((t, i) => r.children[1].textContent !== 'PC-00005' || i !== 10)));
    check('store: the rows of the page from its file', await bodyRows(file.page), await bodyRows(store.page));
    check('store: the import time marked so', true, await store.page.$$eval('tbody tr', rs =>
      rs.find(r => r.children[1].textContent === 'PC-00005').children[10].textContent.endsWith('· imported')));
    check('store: the file page has no import section', 0, (await file.page.$$('section.news')).length);
    check('store: the import section leads, before the charts', ['HEADER', 'SECTION:news', 'SECTION:charts'],
      await store.page.evaluate(() => Array.from(document.body.children).filter(e => e.tagName !== 'SCRIPT').slice(0, 3)
        .map(e => e.tagName + (e.className ? ':' + e.className : ''))));
    const groups = await store.page.$$eval('.news-group', gs => gs.map(g =>
      [g.dataset.news, g.querySelector('.count').textContent, g.open]));
    check('store: each group counts its items; the short ones open',
      [['new_machines', String(news.new_machines.length), news.new_machines.length <= 20],
        ['changes', String(news.changes.length), news.changes.length <= 20],
        ['flags', String(news.flags.length), news.flags.length <= 20],
        ['unseen', String(news.unseen.length), news.unseen.length <= 20]], groups);
    check('store: the late machine is the one new machine', ['PC-00011'], news.new_machines.map(n => n.computer));
    const listed = name => store.page.$$eval('.news-group[data-news="' + name + '"] tr',
      rs => rs.map(r => Array.from(r.children, td => td.textContent)));
    const hostile = fromFile.machines[1].organization;
    await store.page.bringToFront();
    await store.page.click('.news-group[data-news="changes"] summary');
    check('store: a change names its machine, a hostile name as typed, and what changed',
      ['PC-00001 — ' + hostile, 'Memory: 8 GB → 4 GB'],
      (await listed('changes')).find(c => c[0].startsWith('PC-00001') && c[1].startsWith('Memory:')));
    check('store: the flags raised, each named', news.flags.map(n => n.computer + ' — ' + n.organization),
      (await listed('flags')).map(c => c[0]));
    check('store: a hostile name in the section runs nothing', [undefined, 0],
      await store.page.evaluate(() => [window.__pwned, document.querySelectorAll('img, b').length]));
    await store.page.$eval('.news-group[data-news="flags"] tr', r => r.click());
    await store.page.waitForSelector('aside:not([hidden])');
    check('store: an item opens its machine', news.flags[0].computer,
      await store.page.$eval('aside h2', h => h.textContent.split(' — ')[0]));
    await shot(store.page, 'readdb-store-detail');
    await store.page.keyboard.press('Escape');
    await store.page.$eval('.news-group[data-news="changes"]', d => { d.open = true; });
    await store.page.focus('.news-group[data-news="changes"] tr');
    await store.page.keyboard.press('Enter');
    check('store: an item opens its machine from the keyboard too', news.changes[0].computer,
      await store.page.$eval('aside:not([hidden]) h2', h => h.textContent.split(' — ')[0]));
    check('store: no console error, no request, nothing blocked', [[], [], []],
      [store.seen.errors, store.seen.requests, store.seen.violations]);
    const storeRu = await open(storePageRu);
    await shot(storeRu.page, 'readdb-store-ru');
    check('store, Russian: the section and its groups', ['Что изменилось с последнего импорта',
      'Новые машины', 'Изменения', 'Новые отметки', 'Давно не появлялись'],
      await storeRu.page.evaluate(() => [document.querySelector('section.news h2').textContent,
        ...Array.from(document.querySelectorAll('.news-group summary span:first-child'), s => s.textContent)]));

    // The facts read back from a store: each machine's, and the software lists, as the file's
    // page has them (a list named by its hash alone found in the store as in the file).
    const factsStore = await open(factsStorePage);
    const factsOf = d => [d.machines.map(m => [m.computer, m.facts]), d.software];
    check('store: the facts and software lists of the file\'s page', factsOf(await dataOf(page)),
      factsOf(await dataOf(factsStore.page)));

    // Words for people: counts in their plural forms, a history of the runs that changed
    // something and the count of the others (51 takes the singular form in Russian, 50 the
    // plural's "many").
    const steady = await open(steadyPage);
    check('words: the summary\'s labels in the form of their count', ['2 машины', '106 запусков', '2 организации'],
      await steady.page.$$eval('.summary li', ls => ls.slice(0, 3).map(l => l.children[0].textContent + ' ' + l.children[1].textContent)));
    const historyOf = async name => {
      await steady.page.evaluate(n => Array.from(document.querySelectorAll('tbody tr'))
        .find(r => r.children[1].textContent === n).click(), name);
      await steady.page.waitForSelector('aside:not([hidden]) table.history');
      return steady.page.$$eval('aside table.history tr', rs => rs.slice(1).map(r =>
        r.children.length === 1 ? r.children[0].firstChild.textContent.trim() : r.children[0].textContent));
    };
    check('words: only the runs that changed something, the latest and the first, then the others counted',
      ['106', '2', '…и 51 запуск без изменений'], await historyOf('PC-00001'));
    check('words: the latest run is shown though it changed nothing', ['105', '53', '1', '…и 50 запусков без изменений'],
      await historyOf('PC-00000'));
    await shot(steady.page, 'page-history');
    await steady.page.click('aside tr.unchanged button');
    check('words: every run on asking', 53, await steady.page.$$eval('aside table.history tr', rs => rs.length - 1));
    check('words: no console error', [], steady.seen.errors);
  } finally {
    await browser.close();
  }
  console.log(failures ? failures + ' failure(s)' : 'all passed');
  process.exit(failures ? 1 : 0);
})().catch(e => { console.log('FAIL ' + e.stack); process.exit(1); });
