// The people view of 5,000 people left open (people_polls.sh): every poll of the list and its reply seen
// as the browser sends and gets them, the page's clock moved on by one poll at a time.
'use strict';
const { chromium } = require('playwright-core');
const { origins, offOrigin, pageErrors, failed, ok, until, api, newPage } = require('./page_kit');

const env = process.env;
const base = env.BASE;
origins.add(base);

async function main() {
  const browser = await chromium.launch({ executablePath: env.CHROMIUM, args: ['--no-sandbox', '--disable-gpu'] });
  try {
    const page = await newPage(browser);
    const polls = [];  // the people list's requests: what the page held, what came back
    const others = [];  // the view's other answers: path, status, the tag the page held
    page.on('response', async (res) => {
      const url = new URL(res.url());
      if (url.pathname.startsWith('/api/') && url.pathname !== '/api/fw/npclist')
        others.push({ path: url.pathname, status: res.status(), held: res.request().headers()['if-none-match'] || '' });
      if (url.pathname !== '/api/fw/npclist') return;
      // Kept in the order the replies came, their bodies read after.
      const poll = { held: res.request().headers()['if-none-match'] || '', status: res.status(), bytes: 0, body: '', read: false };
      polls.push(poll);
      try { poll.body = res.status() === 304 ? '' : await res.text(); } catch (e) { /* gone with a reload */ }
      poll.bytes = poll.body.length;
      poll.read = true;
    });
    const started = Date.now();
    await page.goto(base + '/#npcs');
    const rows = () => page.evaluate(() => document.querySelectorAll('#view tbody tr').length);
    ok('the people view counts all 5,000 and draws the newest 500', await until(async () => await page.evaluate(() => document.querySelector('#view').dataset.view === 'npcs')
       && await rows() === 500, 120000) && (await page.textContent('#view')).includes('5000 of 5000 people, the first 500 shown'));
    console.log('# the page opened on the people view in ' + (Date.now() - started) + ' ms');
    await until(() => polls.length && polls[0].read);
    const first = polls[0] || {};
    ok('the first poll gets the whole list', first.status === 200 && first.held === '' && JSON.parse(first.body).full === true, JSON.stringify(first).slice(0, 200));

    // One poll of the page: its clock moved on by the refresh interval, then its next request of the list.
    const nextPoll = async () => {
      const had = polls.length;
      await page.clock.runFor(5000);
      return (await until(() => polls.length > had && polls[polls.length - 1].read, 60000)) ? polls[polls.length - 1] : {};
    };
    await nextPoll();
    const since = others.length;
    const idle = [await nextPoll(), await nextPoll()];
    ok('while nobody changes, each poll holds the version and gets 304 with no body',
       idle.every(p => p.status === 304 && p.held.startsWith('"p-') && p.bytes === 0), JSON.stringify(idle));
    // The status line and the view's other parts (the player, the settings, the save chain).
    const rest = others.slice(since);
    ok('and so do the other answers polled meanwhile', ['/api/state', '/api/settings', '/api/player/bio', '/api/v1/savechain'].every(p => rest.some(o => o.path === p))
       && rest.every(o => o.status === 304 && o.held.startsWith('"b-')), JSON.stringify(rest));

    // A rename and new memories, as the person's page and the memories tab send them.
    const renamed = await api(base, '/api/fw/persistent/edit', { cv: 'cv-4996', name: 'Marisol Vega' });
    ok('the rename is saved', renamed && renamed.ok === true, JSON.stringify(renamed));
    const remembered = await api(base, '/api/character/memories', { key: 'cv:cv-4991', memories: ['one', 'two', 'three'] });
    ok('the memories are saved', remembered && remembered.ok === true, JSON.stringify(remembered));
    const changed = await nextPoll();
    const delta = changed.status === 200 ? JSON.parse(changed.body) : {};
    ok('the next poll brings the two people changed, and only them',
       delta.full === false && delta.count === 5000 && (delta.people || []).map(p => p.key).sort().join() === 'cv:cv-4991,cv:cv-4996', JSON.stringify(delta).slice(0, 300));
    const row = (name) => page.evaluate((n) => { const a = [...document.querySelectorAll('#view tbody tr')].find(tr => tr.cells[1].textContent === n);
      return a ? [...a.cells].map(c => c.textContent) : null; }, name);
    ok('the view shows the new name', await until(async () => !!await row('Marisol Vega')), JSON.stringify(await row('Person 4995')));
    ok('and the new count of memories', await until(async () => { const r = await row('Person 4990'); return r && r[6] === '3'; }), JSON.stringify(await row('Person 4990')));
    ok('the old name gone', await rows() === 500 && !await row('Person 4995'));
    const after = await nextPoll();
    ok('then 304 again', after.status === 304 && after.bytes === 0, JSON.stringify(after));

    // The view drawn again from the list held, as a filter or a search draws it; more rows on request.
    const drawnAt = Date.now();
    await page.evaluate(() => draw(false));
    await until(async () => await rows() === 500 && await page.evaluate(() => document.body.offsetHeight > 0));
    console.log('# the people view drawn again in ' + (Date.now() - drawnAt) + ' ms');
    await page.getByRole('button', { name: 'Show 500 more', exact: true }).click();
    ok('"Show 500 more" draws the next 500', await until(async () => await rows() === 1000));
    ok('no script error', pageErrors.length === 0, pageErrors.join('; '));
    ok('no request left the origin', offOrigin.length === 0, offOrigin.join(', '));
  } finally {
    await browser.close();
  }
  console.log('people polls: ' + failed() + ' failed');
  process.exit(failed() ? 1 : 0);
}

main().catch((e) => { console.log('FAIL - ' + (e && e.stack || e)); process.exit(1); });
