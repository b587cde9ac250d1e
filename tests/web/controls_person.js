// A person's page, tab by tab, against the program the simulated game started: every control used, its
// effect read back through the person's record and the routes.
'use strict';
const { api, openView } = require('./page_kit');
const { press, sent, toast, clearToasts, setBox, redrawn, ok, until } = require('./controls_kit');
const { first, modelSaw } = require('./controls_people');

const record = async (base, id) => (await api(base, '/api/fw/npc?id=' + id)).record || {};
const feedHas = async (base, kind, part) => (await api(base, '/api/feed')).some(i => i.kind === kind && i.text.includes(part));

async function personPage(page, t) {
  const { base, rows, port } = t;
  // Meta Data: a line said to the person reaches the model as the player speaking to them.
  await openView(page, '#npc/' + first + '/meta');
  await page.fill('input[name="say"]', 'Seen any ships come in today?');
  await press(page, 'Say');
  ok('person: "Say" puts the line to the person, who answers through the model', await until(() => modelSaw(port, 'Seen any ships come in today?'), 60000)
     && !!await toast(page, 'Said to Reyes'));

  // A package of the person removed from their page.
  await api(base, '/api/fw/packages/add', { actor: first, name: 'e2e_hold', behaviour: 'hold' });
  await openView(page, '#npc/' + first + '/meta');
  await until(() => page.evaluate(() => document.querySelector('#view').textContent.includes('e2e_hold')));
  await redrawn(page, () => page.locator('#view tr', { hasText: 'e2e_hold' }).getByRole('button', { name: 'Remove' }).dispatchEvent('click'));
  ok('person: a package is removed, and its row with it', !(await api(base, '/api/fw/packages')).some(p => p.name === 'e2e_hold')
     && await until(() => page.evaluate(() => !document.querySelector('#view').textContent.includes('e2e_hold'))));

  // A plug-in field set by hand, then cleared back to its default.
  await page.fill('input[name="meta-drunk.drunkness"]', '45');
  await redrawn(page, () => page.locator('#view tr', { hasText: 'drunk.drunkness' }).getByRole('button', { name: 'Set' }).dispatchEvent('click'));
  const meta = async () => (await api(base, '/api/fw/npc/meta?id=' + first)).find(f => f.field === 'drunk.drunkness') || {};
  ok('person: a plug-in field is set on the person', await until(async () => { const f = await meta(); return f.set && f.value === 45; }), JSON.stringify(await meta()));
  await redrawn(page, () => page.locator('#view tr', { hasText: 'drunk.drunkness' }).getByRole('button', { name: 'Clear' }).dispatchEvent('click'));
  ok('person: and cleared back to the default', await until(async () => { const f = await meta(); return !f.set && f.value === 0; }), JSON.stringify(await meta()));

  // The usual day written again, or the writer's own reason shown.
  await clearToasts(page);
  const schedule = await sent(page, rows, 'schedule', () => press(page, 'Rewrite the schedule'), 90000);
  ok('person: "Rewrite the schedule" shows the writer\'s answer', schedule.status === 200 ? !!await toast(page, 'Schedule rewritten')
     : !!await toast(page, String(schedule.reply === null ? '' : schedule.reply).trim() || 'rewritten'), schedule.status + ' ' + JSON.stringify(schedule.reply));

  // Visit and persistence: what the server says comes back as it said it.
  const visit = await sent(page, rows, 'visit', () => press(page, 'Visit the player'));
  ok('person: "Visit the player" shows the server\'s answer', !!await toast(page, visit.status === 200 ? visit.reply.message : visit.reply.error), JSON.stringify(visit.reply));
  const made = await sent(page, rows, 'persist', () => press(page, 'Make persistent'));
  ok('person: "Make persistent" gives the person a persistent id', made.status === 200 && /^cv-\d{4}$/.test(made.reply.cv_id)
     && (await api(base, '/api/fw/npclist')).some(p => p.cv_id === made.reply.cv_id && p.persistent) && !!await toast(page, made.reply.cv_id), JSON.stringify(made.reply));

  // Voices: a new voice asked for.
  await openView(page, '#npc/' + first + '/voices');
  const forgot = await sent(page, rows, 'voice.forget', () => press(page, 'New voice'));
  ok('person: "New voice" forgets the voice the person had', forgot.status === 200 && forgot.body.key && !(await record(base, first)).first_voice, JSON.stringify(forgot.body));

  // Character Bios: an edit saved as edited, and one written by the model.
  await openView(page, '#npc/' + first + '/bios');
  await redrawn(page, () => press(page, 'Edit'));
  await page.fill('textarea[name="bio"]', JSON.stringify({ summary: 'Edited on the page.', occupation: 'Lifeguard' }));
  await redrawn(page, () => press(page, 'Save the biography'));
  let bio = (await record(base, first)).bio || {};
  ok('person: an edited biography is kept, marked as edited', bio.summary === 'Edited on the page.' && bio.occupation === 'Lifeguard' && bio.source === 'edited', JSON.stringify(bio).slice(0, 200));
  await page.fill('input[name="bio-extra"]', 'works the cranes at the port');
  await press(page, 'Generate');
  // Memories & Thoughts: while the model writes the biography (its answer is held 3 s), the user goes on to
  // the memories and types; the biography's answer, when it comes, leaves that tab as typed.
  await openView(page, '#npc/' + first + '/memories');
  const typed = 'Met Jason at the docks\nOwes Jason a beer';
  await page.fill('textarea[name="short-memories"]', typed);
  ok('person: "Generate" keeps the biography the model wrote', await until(async () => ((await record(base, first)).bio || {}).summary === 'A crane operator who knows every ship in the port.', 90000)
     && await modelSaw(port, 'works the cranes at the port'));
  // Any drawing the answer started has been shown once the view's number catches up with the page's count.
  const settled = !!await toast(page, 'Biography written')
    && await until(() => page.evaluate(() => String(drawn) === document.querySelector('#view').dataset.seq));
  const kept = await page.inputValue('textarea[name="short-memories"]');
  ok('person: the biography\'s answer leaves the memories being typed on another tab', settled && kept === typed, JSON.stringify(kept));

  // Short memories and items replaced as typed.
  await page.fill('input[name="items"]', 'lighter, map');
  await redrawn(page, () => press(page, 'Save'));
  const rec = await record(base, first);
  ok('person: short memories and items are saved as typed', JSON.stringify(rec.memories) === '["Met Jason at the docks","Owes Jason a beer"]'
     && JSON.stringify(rec.items) === '["lighter","map"]', JSON.stringify([rec.memories, rec.items]));

  // Traits: a slider saved on the route's scale, shown again after a reload; a fresh rating.
  await openView(page, '#npc/' + first + '/traits');
  const trait = await page.evaluate(() => document.querySelector('[data-trait]').dataset.trait);
  await page.evaluate((k) => { const s = document.querySelector('[data-trait="' + k + '"]'); s.value = '73'; s.dispatchEvent(new Event('input')); }, trait);
  const saved = await sent(page, rows, 'npc.traits.save', () => press(page, 'Save traits'));
  const traits = async () => (await api(base, '/api/fw/npc/' + first + '/traits')).values || {};
  ok('person: a trait set on its slider is saved as that value', saved.body.values && saved.body.values[trait] === 73 && (await traits())[trait] === 73, JSON.stringify(saved.body).slice(0, 120));
  await page.reload();
  await until(() => page.evaluate(() => document.body.dataset.started === '1' && !!document.querySelector('[data-trait]')));
  ok('person: and the slider shows it after a reload', await page.evaluate((k) => document.querySelector('[data-trait="' + k + '"]').value === '73', trait));
  const rated = await sent(page, rows, 'npc.traits.save', () => press(page, 'Rate again'), 90000);
  ok('person: "Rate again" asks for a fresh rating and shows it', rated.body.regenerate === true && rated.status === 200
     && (rated.reply.values ? !!await toast(page, 'Traits rated again') : !!await toast(page, 'The model gave no traits')), JSON.stringify(rated.reply).slice(0, 120));

  // Actions: each rule's verdict in words, and an action run for the person.
  await openView(page, '#npc/' + first + '/actions');
  await until(() => page.evaluate(() => document.querySelectorAll('#view .rule-detail').length > 10));
  const details = await page.evaluate(() => Array.from(document.querySelectorAll('#view .rule-detail')).map(e => e.textContent));
  ok('person: the rules of each action are shown in words', details.length > 10 && details.every(d => d && !d.includes('[object')) && details.some(d => /[✓✗] \S/.test(d)), details.slice(0, 3).join(' | '));
  await page.locator('#view tr', { hasText: 'HandsUp' }).first().getByRole('button', { name: 'Run' }).dispatchEvent('click');
  ok('person: "Run" hands the action to the game for the person', await until(() => feedHas(base, 'action', (rec.name || 'Reyes') + ' → HandsUp'), 30000) && !!await toast(page, 'HandsUp sent'));
}

module.exports = { personPage, record, feedHas };
