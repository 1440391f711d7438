// The inventory page in Debian's Chromium, driven through its DevTools protocol: what it shows
// against --read's JSON, sorting, the filter, a machine's detail and history, the flags, hostile
// texts, and that it runs nothing but itself and asks the network for nothing. The page read from
// a store against the page of the same runs read from their file, and the section its newest
// import leads with.
//   node page_test.js PAGE_EN PAGE_RU LATEST_JSONL SHOTS_DIR PAGE_OF_NOTHING
//                     STORE_PAGE STORE_PAGE_RU FILE_PAGE_OF_THE_STORES_RUNS
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const { execFileSync } = require('child_process');
const puppeteer = require('puppeteer-core');

const [pageEn, pageRu, latestFile, shots, pageEmpty, storePage, storePageRu, storeFilePage] =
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
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({ executablePath: chromium, headless: true, args,
    ignoreDefaultArgs: ['--headless=new'], defaultViewport: { width: 1400, height: 1000 } });
  try {
    async function open(file) {
      const page = await browser.newPage();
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

    const { page, seen } = await open(pageEn);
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
    check('rows: organization, computer, OS, address, runs seen as --read gives them',
      latest.map(r => [r.organization.name, r.system.computer_name, r.system.os, r.system.local_ip, String(r.runs_seen)]),
      rows.map(c => [c[col('Organization')], c[col('Computer')], c[col('OS')], c[col('Local address')], c[col('Runs seen')]]));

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
    check('flag: little free space', true, flags['PC-00002'].includes('Little free space (C)'));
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
    check('history: one row per run, the latest first', 3, history.length);
    check('history: what changed', true, history[0].includes('Memory: 8 GB → 4 GB'));
    check('history: the first run', 'first run', history[2]);
    const drives = await page.$$eval('aside table.drives tr', rs => rs.slice(1).map(r => r.children[4].textContent));
    check('detail: every drive, a hostile label as typed', latest[1].drives.map(d => d.name), drives);
    await shot(page, 'page-detail');
    await page.click('aside button');
    check('the detail closes', true, await page.$eval('aside', a => a.hidden));
    await (await rowOf('PC-00002')).click();
    await page.waitForSelector('aside:not([hidden])');
    check('a long name: whole in the detail, within it', [true, true], await page.$eval('aside',
      (a, name) => [a.querySelector('h2').textContent.endsWith(name), a.scrollWidth <= a.clientWidth], long));
    await page.click('aside button');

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
    check('store: the data of the page from its file', fromFile, stored);
    const bodyRows = p => p.$$eval('tbody tr', rs => rs.map(r => Array.from(r.children, td => td.textContent)));
    check('store: the rows of the page from its file', await bodyRows(file.page), await bodyRows(store.page));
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
    check('store: no console error, no request, nothing blocked', [[], [], []],
      [store.seen.errors, store.seen.requests, store.seen.violations]);
    const storeRu = await open(storePageRu);
    await shot(storeRu.page, 'readdb-store-ru');
    check('store, Russian: the section and its groups', ['Что изменилось с последнего импорта',
      'Новые машины', 'Изменения', 'Новые отметки', 'Давно не появлялись'],
      await storeRu.page.evaluate(() => [document.querySelector('section.news h2').textContent,
        ...Array.from(document.querySelectorAll('.news-group summary span:first-child'), s => s.textContent)]));
  } finally {
    await browser.close();
  }
  console.log(failures ? failures + ' failure(s)' : 'all passed');
  process.exit(failures ? 1 : 0);
})().catch(e => { console.log('FAIL ' + e.stack); process.exit(1); });
