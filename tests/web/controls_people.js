// The views that watch the game and its people, used against the program the simulated game started:
// each control used as a user would, its effect read back through the routes.
'use strict';
const { api, openView, text } = require('./page_kit');
const { press, sent, toast, clearToasts, setBox, redrawn, ok, until } = require('./controls_kit');

const first = '00000002000000010000000000001001', second = '00000002000000020000000000001002';
const modelSaw = async (port, part) => (await api('http://127.0.0.1:' + port, '/_control/requests')).some(r => String(r.body || '').includes(part));

async function monitorViews(page, t) {
  const { base, rows, port } = t;
  await openView(page, '#overview');
  await clearToasts(page);
  await press(page, 'Start a Game Master scene');
  ok('overview: "Start a Game Master scene" wakes the Game Master, who asks the model about the people nearby',
     await until(() => modelSaw(port, 'You are the Game Master'), 60000) && !!await toast(page, 'Game Master scene asked for'));
  const described = await sent(page, rows, 'ruruzuvad.now', () => press(page, 'Describe the screen now'));
  ok('overview: "Describe the screen now" without a vision model shows the server\'s refusal, no success',
     described.status === 409 && !!await toast(page, described.reply.error) && !await toast(page, 'Capturing', 300), JSON.stringify(described.reply));

  // The feed: a kind switched off is hidden and stays off for the tab.
  await api(base, '/api/v1/mods/register', { name: 'FeedKindProbe', version: '1' });
  await openView(page, '#feed');
  const shownKinds = () => page.evaluate(() => Array.from(document.querySelectorAll('#feed-lines .badge')).map(b => b.textContent));
  await until(async () => (await shownKinds()).includes('system'));
  await redrawn(page, () => setBox(page, 'input[data-kind="system"]', false));
  ok('feed: a kind switched off is hidden', !(await shownKinds()).includes('system'), JSON.stringify(await shownKinds()));
  await page.reload();
  await until(() => page.evaluate(() => document.body.dataset.started === '1'));
  ok('feed: and stays off after a reload', await until(() => page.evaluate(() => document.querySelector('#view').dataset.view === 'feed'
     && !document.querySelector('input[data-kind="system"]').checked)) && !(await shownKinds()).includes('system'));
  await redrawn(page, () => setBox(page, 'input[data-kind="system"]', true));

  // AI Requests: the window asked for, a call opened whole.
  await openView(page, '#calls');
  const windowed = await sent(page, rows, 'calls.summary', () => page.selectOption('select[name="calls-window"]', '60'));
  ok('calls: a window asks the summary for that many minutes', windowed.url.searchParams.get('window') === '60', windowed.url.search);
  const callRow = page.locator('#view tbody tr.click').first();
  if (await callRow.count()) {
    const opened = await sent(page, rows, 'call', () => callRow.click());
    ok('calls: a row opens its whole call', opened.status === 200 && await until(() => page.evaluate((id) => {
      const d = document.querySelector('#dialog[open]'); return d && d.textContent.includes('Model call ' + id); }, opened.reply.id)));
    await page.evaluate(() => document.querySelector('#dialog').close());
  } else ok('calls: the model has been asked something by now', false);

  // Conversations: the game's own lines hidden on request.
  await openView(page, '#conversations');
  await setBox(page, 'input[name="conv-hide-game"]', true);
  ok('conversations: the switch that hides the game\'s lines is kept for the tab', await until(() => page.evaluate(() => JSON.parse(sessionStorage.getItem('cv-conv-hide-game')) === true)));
  await setBox(page, 'input[name="conv-hide-game"]', false);
  for (const [view, row] of [['#bus', 'bus'], ['#events', 'events']]) {
    const shown = await sent(page, rows, row, () => openView(page, view));
    ok(view.slice(1) + ': drawn from its route', shown.status === 200);
  }
}

async function peopleView(page, t) {
  const { base, rows } = t;
  await openView(page, '#npcs');
  await page.selectOption('select[name="npc-filter"]', 'nearby');
  ok('npcs: "Nearby now" shows the three people around the player', await until(() => page.evaluate(() => document.querySelectorAll('#view .person-name').length === 3)));
  await page.fill('input[name="npc-search"]', 'reyes');
  await redrawn(page, () => page.press('input[name="npc-search"]', 'Enter'));
  ok('npcs: the search keeps the one named so', await page.evaluate(() => Array.from(document.querySelectorAll('#view .person-name')).map(n => n.textContent).join() === 'Reyes'));
  await page.fill('input[name="npc-search"]', '');
  await redrawn(page, () => page.press('input[name="npc-search"]', 'Enter'));
  await page.selectOption('select[name="npc-filter"]', 'all');

  // The dynamic biographies switch and the start wipe: kept by the program, shown again after a reload.
  await clearToasts(page);
  const before = (await api(base, '/api/settings')).dynamic_bios;
  await setBox(page, 'input[name="dynamic-bios"]', !before);
  ok('npcs: the dynamic biographies switch is saved', await until(async () => (await api(base, '/api/settings')).dynamic_bios === !before));
  await until(() => page.evaluate(() => document.querySelector('select[name="npc-wipe"]')));
  await page.selectOption('select[name="npc-wipe"]', 'all');
  ok('npcs: the share wiped at each start is saved', await until(async () => (await api(base, '/api/settings')).startup_npc_wipe === 'all'));
  await page.reload();
  await until(() => page.evaluate(() => document.body.dataset.started === '1' && !!document.querySelector('select[name="npc-wipe"]')));
  ok('npcs: both hold after a reload', await page.evaluate((b) => document.querySelector('input[name="dynamic-bios"]').checked === !b
     && document.querySelector('select[name="npc-wipe"]').value === 'all', before));
  await page.selectOption('select[name="npc-wipe"]', 'half');
  await setBox(page, 'input[name="dynamic-bios"]', before);
  await until(async () => (await api(base, '/api/settings')).dynamic_bios === before);

  // The player: name, items and one field of the profile saved; the profile written by the model.
  await page.fill('input[name="player-items"]', 'phone, wallet, lucky coin');
  await page.evaluate(() => { document.querySelector('[data-part="player"] details').open = true; });
  await page.fill('textarea[name="player-bio-occupation"]', 'Harbour pilot');
  await redrawn(page, () => press(page, 'Save the player'));
  const player = await until(async () => { const p = await api(base, '/api/player/bio'); return p.bio && p.bio.occupation === 'Harbour pilot' && p; });
  ok('npcs: the player\'s items and profile are saved, the name left as it was', player && JSON.stringify(player.items) === '["phone","wallet","lucky coin"]'
     && (await api(base, '/api/settings')).player_name === 'Jason', JSON.stringify(player));
  await clearToasts(page);
  await press(page, 'Save the player');
  ok('npcs: saving the player unchanged sends nothing and says so', !!await toast(page, 'Nothing changed'));
  await press(page, 'Write the profile');
  ok('npcs: "Write the profile" keeps what the model wrote', await until(async () => ((await api(base, '/api/player/bio')).bio || {}).summary === 'A driver who owes the wrong people.', 60000)
     && await until(() => page.evaluate(() => (document.querySelector('.player-summary') || {}).textContent === 'A driver who owes the wrong people.')));

  // The save chain: switched after a confirmation, and back.
  let asked = '';
  page.once('dialog', (d) => { asked = d.message(); });
  await page.fill('input[name="chain-name"]', 'second run');
  await press(page, 'Switch chain');
  ok('npcs: switching the save chain asks first, naming both chains', await until(() => asked.includes('"second run"') && asked.includes('"default"')), asked);
  ok('npcs: and switches it', await until(async () => (await api(base, '/api/v1/savechain')).current === 'second run', 30000)
     && await until(() => page.evaluate(() => (document.querySelector('.chain-current') || {}).textContent === 'second run')));
  await page.fill('input[name="chain-name"]', 'default');
  await press(page, 'Switch chain');
  ok('npcs: and back', await until(async () => (await api(base, '/api/v1/savechain')).current === 'default', 30000));
}

// The people cleared, after a confirmation that names what goes: the non-persistent ones.
async function clearPeople(page, t) {
  const { base, rows } = t;
  await openView(page, '#npcs');
  let asked = '';
  page.once('dialog', (d) => { asked = d.message(); });
  const cleared = await sent(page, rows, 'npcs.clear', () => press(page, 'Clear non-persistent'));
  ok('npcs: "Clear non-persistent" asks first, then clears them and says how many', asked.includes('every non-persistent person') && cleared.body.mode === 'nonpersistent'
     && cleared.status === 200 && !!await toast(page, 'Cleared ' + cleared.reply.cleared), asked);
  ok('npcs: the persistent ones stay', (await api(base, '/api/fw/npclist')).some(p => p.persistent));
}

module.exports = { monitorViews, peopleView, clearPeople, first, second, modelSaw };
