// Opens pages in Debian's Chromium and times them to a painted frame: the first rows of the
// table painted after navigation start, a sort (a click on the first column's header), a filter
// typed and the filter cleared. A change counts as painted two animation frames after it: the
// first frame's callback runs before that frame is laid out and painted, the second's after.
// Every page named is measured the same way, round-robin, so a busy moment hits all alike.
//   node page_marks.js ROUNDS FILTER NAME=FILE...
'use strict';
const fs = require('fs');
const path = require('path');
const { execFileSync } = require('child_process');
const puppeteer = require('puppeteer-core');
const [roundsArg, filterText, ...named] = process.argv.slice(2);
const rounds = Number(roundsArg || 3);
const pages = named.map(n => ({ name: n.slice(0, n.indexOf('=')), file: n.slice(n.indexOf('=') + 1) }));
// The table's rows, whatever draws them: rows of a table, or elements that say they are rows.
const kRows = '.table-wrap tbody tr, .table-wrap [role="row"]';

// In the page, before any of its own script: the moment the first rows are painted.
function watchFirstRows(selector) {
  window.__firstRows = null;
  const look = () => {
    if (document.querySelector(selector)) {
      requestAnimationFrame(() => { window.__firstRows = performance.now(); });
      return;
    }
    requestAnimationFrame(look);
  };
  requestAnimationFrame(look);
}

// In the page: runs `act` (by its name) and resolves with the milliseconds to the frame painted
// after the first change it makes to the table; NaN when nothing changes within 60 s.
function timeChange(what, text) {
  return new Promise(done => {
    const target = document.querySelector('.table-wrap') || document.body;
    let t0 = 0;
    const timer = setTimeout(() => { observer.disconnect(); done(NaN); }, 60000);
    const observer = new MutationObserver(() => {
      observer.disconnect();
      clearTimeout(timer);
      requestAnimationFrame(() => requestAnimationFrame(() => done(performance.now() - t0)));
    });
    observer.observe(target, { subtree: true, childList: true, attributes: true, characterData: true });
    t0 = performance.now();
    if (what === 'sort') {
      document.querySelector('.table-wrap th').click();
    } else {
      const input = document.querySelector('input[type="search"]');
      input.value = text;
      input.dispatchEvent(new Event('input', { bubbles: true }));
    }
  });
}

(async () => {
  const chromium = execFileSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim();
  const profile = fs.mkdtempSync('/tmp/kadmar-bench-chromium-');
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    '--user-data-dir=' + profile];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({ executablePath: chromium, headless: true, args,
    ignoreDefaultArgs: ['--headless=new'], defaultViewport: { width: 1400, height: 1000 },
    protocolTimeout: 600000 });
  const marks = ['first rows painted', 'sort painted', 'filter painted', 'filter cleared, painted'];
  const got = pages.map(() => marks.map(() => []));
  for (let round = 0; round < rounds; ++round) {
    for (const [p, { file }] of pages.entries()) {
      const page = await browser.newPage();
      await page.evaluateOnNewDocument(watchFirstRows, kRows);
      await page.goto('file://' + path.resolve(file), { waitUntil: 'load', timeout: 300000 });
      await page.waitForFunction(() => window.__firstRows !== null, { timeout: 300000, polling: 100 });
      got[p][0].push(await page.evaluate(() => window.__firstRows));
      got[p][1].push(await page.evaluate(timeChange, 'sort', ''));
      got[p][2].push(await page.evaluate(timeChange, 'filter', filterText));
      got[p][3].push(await page.evaluate(timeChange, 'filter', ''));
      await page.close();
    }
  }
  await browser.close();
  fs.rmSync(profile, { recursive: true, force: true });
  const median = v => v.slice().sort((a, b) => a - b)[Math.floor(v.length / 2)];
  const goals = ['goal <= 1.0 s', 'goal <= 0.1 s', 'goal <= 0.1 s', 'goal <= 0.1 s'];
  console.log(`Chromium, to a painted frame, median of ${rounds}:`);
  console.log('  ' + 'seconds'.padEnd(26) + pages.map(p => p.name.padStart(16)).join('') +
    '   ratio   goal (first page)');
  marks.forEach((m, i) => {
    const meds = got.map(g => median(g[i]) / 1000);
    console.log('  ' + m.padEnd(26) + meds.map(s => s.toFixed(3).padStart(16)).join('') +
      (meds.length > 1 ? (meds[0] / meds[1]).toFixed(2).padStart(7) + 'x' : '') + '   ' + goals[i]);
  });
})().catch(e => { console.error(e); process.exit(1); });
