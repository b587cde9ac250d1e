// The framework views against the program the simulated game started: actions, plug-ins and mods,
// triggers, prompts, game assets, game scripts, emotes and the manual.
'use strict';
const fs = require('fs');
const path = require('path');
const { api, openView } = require('./page_kit');
const { press, sent, toast, clearToasts, setBox, redrawn, ok, until } = require('./controls_kit');
const { first } = require('./controls_people');

async function actionsView(page, t) {
  const { base, rows, prog } = t;
  const actions = async () => api(base, '/api/fw/actions');
  const enabled = async (name) => (await actions()).actions.find(a => a.name === name).enabled;
  await openView(page, '#actions');
  await redrawn(page, () => setBox(page, 'input[name="action-on-Cower"]', false));
  ok('actions: an action switched off is off in the program', (await enabled('Cower')) === false);
  await page.reload();
  await until(() => page.evaluate(() => document.body.dataset.started === '1' && !!document.querySelector('input[name="action-on-Cower"]')));
  ok('actions: and its switch stays off after a reload', await page.evaluate(() => !document.querySelector('input[name="action-on-Cower"]').checked));
  await redrawn(page, () => setBox(page, 'input[name="action-on-Cower"]', true));
  for (const [box, key] of [['actions-on', 'enabled'], ['actions-embedded', 'embedded']]) {
    await redrawn(page, () => setBox(page, 'input[name="' + box + '"]', false));
    const off = (await actions())[key] === false;
    await redrawn(page, () => setBox(page, 'input[name="' + box + '"]', true));
    ok('actions: the "' + box + '" switch goes off and on again', off && (await actions())[key] === true);
  }
  const reloaded = await sent(page, rows, 'actions.reload', () => press(page, 'Reload'));
  ok('actions: "Reload" reads the action files again', reloaded.status === 200 && !!await toast(page, 'Reloaded'));
  await page.selectOption('select[name="action-who"]', first);
  await page.locator('[data-part="action-list"] tr', { hasText: 'HandsUp' }).first().getByRole('button', { name: 'Check' }).dispatchEvent('click');
  ok('actions: "Check" tells in words whether the person may run it', await until(() => page.evaluate(() => {
    const d = document.querySelector('#dialog[open]'); return d && /HandsUp: (not )?eligible/.test(d.textContent) && !d.textContent.includes('[object'); })));
  await page.evaluate(() => document.querySelector('#dialog').close());
  await page.locator('[data-part="action-list"] tr', { hasText: 'HandsUp' }).first().click();
  ok('actions: a row loads its action file into the editor', await until(() => page.evaluate(() => document.querySelector('input[name="action-file"]').value === 'HandsUp.yaml'
     && document.querySelector('textarea[name="action-yaml"]').value.includes('HandsUp'))));
  const yaml = fs.readFileSync(path.join(prog, 'actions', 'HandsUp.yaml'), 'utf8').replace(/^name:.*$/m, 'name: E2eWave');
  await page.fill('input[name="action-file"]', 'e2e_wave.yaml');
  await page.fill('textarea[name="action-yaml"]', yaml);
  await redrawn(page, () => press(page, 'Save'));
  ok('actions: a saved action file is loaded and listed', (await actions()).actions.some(a => a.name === 'E2eWave') && fs.existsSync(path.join(prog, 'actions', 'e2e_wave.yaml'))
     && await page.evaluate(() => document.querySelector('[data-part="action-list"]').textContent.includes('E2eWave')));
  await page.fill('input[name="action-file"]', 'e2e_wave.yaml');
  await redrawn(page, () => press(page, 'Delete'));
  ok('actions: a deleted action file is gone, and so is its row', !fs.existsSync(path.join(prog, 'actions', 'e2e_wave.yaml')) && !(await actions()).actions.some(a => a.name === 'E2eWave')
     && await page.evaluate(() => !document.querySelector('[data-part="action-list"]').textContent.includes('E2eWave')));
  await page.fill('textarea[name="action-yaml"]', 'name: [unclosed');
  const bad = await sent(page, rows, 'actions.save', () => press(page, 'Save'));
  ok('actions: a file that does not load is refused with the server\'s reason', bad.status === 400 && !!await toast(page, bad.reply.error), JSON.stringify(bad.reply));
}

async function pluginsView(page, t) {
  const { base, rows } = t;
  const plugin = async (id) => (await api(base, '/api/fw/plugins')).find(p => p.id === id);
  await openView(page, '#plugins');
  await redrawn(page, () => setBox(page, 'input[name="plugin-on-drunk"]', true));
  ok('plugins: a plug-in switched on is on', (await plugin('drunk')).enabled === true);
  const setting = (await plugin('drunk')).settings.find(s => s.type === 'number');
  await page.fill('input[name="plugin-drunk-' + setting.key + '"]', String((setting.min || 0) + 1));
  await redrawn(page, () => page.locator('[data-plugin="drunk"]').getByRole('button', { name: 'Save settings' }).dispatchEvent('click'));
  ok('plugins: its settings are saved', (await plugin('drunk')).values[setting.key] === (setting.min || 0) + 1, JSON.stringify((await plugin('drunk')).values));
  await page.fill('input[name="plugin-cmd-drunk"]', 'no-such-command');
  const ran = await sent(page, rows, 'plugin.run', () => page.locator('[data-plugin="drunk"]').getByRole('button', { name: 'Run' }).dispatchEvent('click'));
  ok('plugins: a command runs, its answer or refusal shown as the server gave it', ran.status === 200
     ? await until(() => page.evaluate(() => !!document.querySelector('#dialog[open]'))) : !!await toast(page, ran.reply.error), JSON.stringify(ran.reply));
  await page.evaluate(() => document.querySelector('#dialog').close());
  await redrawn(page, () => setBox(page, 'input[name="plugin-on-drunk"]', false));
  ok('plugins: and off again', (await plugin('drunk')).enabled === false);

  // A mod with an action of its own, switched off and on from the page.
  await api(base, '/api/v1/actions', { mod: 'E2eMod', name: 'E2eModWave', description: 'Waves', callbackUrl: 'http://127.0.0.1:9/wave' });
  await api(base, '/api/v1/mods/register', { name: 'E2eMod', version: '1' });
  await openView(page, '#plugins');
  const mod = async () => (await api(base, '/api/fw/apimods')).find(m => m.name === 'E2eMod') || {};
  if (ok('plugins: the mod and its action are listed', await until(async () => (await mod()).actions && (await mod()).actions.length > 0)
     && await until(() => page.evaluate(() => !!document.querySelector('input[name="apimod-e2emod"]'))), JSON.stringify(await mod()))) {
    await redrawn(page, () => setBox(page, 'input[name="apimod-e2emod"]', false));
    ok('plugins: a mod switched off has its actions off', (await mod()).enabled === false && (await api(base, '/api/fw/actions')).actions.find(a => a.name === 'E2eModWave').enabled === false);
    await redrawn(page, () => setBox(page, 'input[name="apimod-e2emod"]', true));
    ok('plugins: and on again', (await mod()).enabled === true);
  }
}

async function triggersView(page, t) {
  const { base, rows, prog } = t;
  const triggers = async () => api(base, '/api/fw/triggers');
  await openView(page, '#triggers');
  const name = (await triggers()).triggers.find(x => x.file_name).name;
  await redrawn(page, () => setBox(page, 'input[name="trigger-on-' + name + '"]', false));
  ok('triggers: a trigger switched off is off', (await triggers()).triggers.find(x => x.name === name).enabled === false);
  await page.reload();
  await until(() => page.evaluate(() => document.body.dataset.started === '1' && !!document.querySelector('[data-part="trigger-list"]')));
  ok('triggers: and stays off after a reload', await page.evaluate((n) => !document.querySelector('input[name="trigger-on-' + n + '"]').checked, name));
  await redrawn(page, () => setBox(page, 'input[name="trigger-on-' + name + '"]', true));
  await redrawn(page, () => setBox(page, 'input[name="triggers-on"]', false));
  const allOff = (await triggers()).enabled === false;
  await redrawn(page, () => setBox(page, 'input[name="triggers-on"]', true));
  ok('triggers: "Triggers on" goes off and on again', allOff && (await triggers()).enabled === true);
  await page.fill('input[name="trigger-file"]', 'e2e_gunfire.yaml');
  await page.fill('textarea[name="trigger-yaml"]', 'name: e2e_gunfire\nenabled: true\neventCriteria:\n  eventType: gunfire\nresponse:\n  type: notification\n  content: Shots nearby\n');
  await redrawn(page, () => press(page, 'Save'));
  ok('triggers: a saved trigger file is loaded and listed', fs.existsSync(path.join(prog, 'triggers', 'e2e_gunfire.yaml')) && (await triggers()).triggers.some(x => x.name === 'e2e_gunfire')
     && await page.evaluate(() => document.querySelector('[data-part="trigger-list"]').textContent.includes('e2e_gunfire')));
  await page.selectOption('select[name="trigger-test-type"]', 'gunfire');
  const tested = await sent(page, rows, 'triggers.test', () => press(page, 'Send'));
  ok('triggers: a test event of the chosen type is sent', tested.status === 200 && tested.body.eventType === 'gunfire' && !!await toast(page, 'Sent: '));
  ok('triggers: and the trigger for it fires', await until(async () => (await triggers()).fires.some(f => f.trigger === 'e2e_gunfire'), 30000));
  await page.fill('input[name="trigger-file"]', 'e2e_gunfire.yaml');
  await redrawn(page, () => press(page, 'Delete'));
  ok('triggers: a deleted trigger file is gone, and so is its row', !fs.existsSync(path.join(prog, 'triggers', 'e2e_gunfire.yaml'))
     && !(await triggers()).triggers.some(x => x.name === 'e2e_gunfire') && await page.evaluate(() => !document.querySelector('[data-part="trigger-list"]').textContent.includes('e2e_gunfire')));
  await redrawn(page, () => press(page, 'Reload'));
  ok('triggers: "Reload" reads the files again', !!await toast(page, 'Reloaded'));
  const loaded = await sent(page, rows, 'triggers.yaml', () => page.locator('[data-part="trigger-list"] tbody tr', { hasText: name }).first().click());
  ok('triggers: a row loads its trigger file into the editor', await until(() => page.evaluate((y) => document.querySelector('textarea[name="trigger-yaml"]').value === y, loaded.reply.yaml)));
  const pack = await sent(page, rows, 'almanac.switch', () => setBox(page, 'input[name="almanac-on"]', true));
  ok('triggers: the companion pack switch is saved', pack.body.on === true && (await api(base, '/api/settings')).almanac === true);
  await setBox(page, 'input[name="almanac-on"]', false);
  ok('triggers: and off again', await until(async () => (await api(base, '/api/settings')).almanac === false));
}

async function promptsView(page, t) {
  const { base, rows } = t;
  const prompts = async () => api(base, '/api/fw/prompts');
  await page.evaluate(() => sessionStorage.setItem('cv-prompt', JSON.stringify('thought')));
  await openView(page, '#prompts');
  const original = (await prompts()).find(p => p.name === 'thought');
  await page.fill('textarea[name="prompt-text"]', original.text + '\nE2E: think about the weather.');
  await redrawn(page, () => press(page, 'Save'));
  ok('prompts: an edited prompt is saved', (await prompts()).find(p => p.name === 'thought').text.includes('E2E: think about the weather.'));
  const person = (await api(base, '/api/fw/npc?id=' + first)).record;
  await page.selectOption('select[name="prompt-who"]', person.key);
  const preview = await sent(page, rows, 'prompt.preview', () => press(page, 'Preview'));
  ok('prompts: "Preview" renders it for the person picked', preview.body.npc === person.key && preview.reply.npc === person.name && await until(() => page.evaluate((n) => {
    const d = document.querySelector('#dialog[open]'); return d && d.textContent.startsWith('Preview for ' + n) && !d.textContent.includes('null') && !d.textContent.includes('[object'); }, person.name)),
     JSON.stringify(preview.reply).slice(0, 200));
  await page.evaluate(() => document.querySelector('#dialog').close());
  await redrawn(page, () => press(page, 'Reset'));
  ok('prompts: "Reset" puts back its built-in text', (await prompts()).find(p => p.name === 'thought').text === original.default);
  await page.fill('input[name="prompt-new"]', 'e2e_extra');
  await redrawn(page, () => press(page, 'New prompt'));
  ok('prompts: a new prompt is made and chosen', (await prompts()).some(p => p.name === 'e2e_extra') && await page.evaluate(() => document.querySelector('select[name="prompt"]').value === 'e2e_extra'));
}

async function assetsAndScripts(page, t) {
  const { base, rows } = t;
  await openView(page, '#assets');
  // The simulated game names no streets, so the label of one is not tried here.
  await page.fill('input[name="decorator-test"]', 'Hi {{ player.name }}');
  const rendered = await sent(page, rows, 'decorators.test', () => press(page, 'Render'));
  ok('assets: the template tester shows what the route rendered', rendered.reply.text === 'Hi Jason' && await until(() => page.evaluate(() => document.querySelector('.decorator-out').textContent === 'Hi Jason')), JSON.stringify(rendered.reply));
  await openView(page, '#scripts');
  const scripts = await until(async () => { const s = await api(base, '/api/scripts'); return s.length >= 2 && s; }, 30000);
  if (!ok('scripts: the scripts the game runs are listed', !!scripts && await until(() => page.evaluate(() => document.querySelectorAll('[data-part="scripts"] tbody tr').length >= 2)))) return;
  const hash = scripts[0].hash;
  await page.fill('input[name="script-' + hash + '"]', 'e2e dock script');
  await redrawn(page, () => page.locator('[data-part="scripts"] tr', { hasText: hash }).getByRole('button', { name: 'Save' }).dispatchEvent('click'));
  ok('scripts: a script\'s label is saved and shown', (await api(base, '/api/scripts')).find(s => s.hash === hash).label === 'e2e dock script'
     && await page.evaluate((h) => document.querySelector('input[name="script-' + h + '"]').value === 'e2e dock script', hash));
  const places = await page.evaluate(() => Array.from(document.querySelectorAll('[data-part="scripts"] tbody tr')).map(r => r.children[4].textContent));
  ok('scripts: each row shows where its script last started', JSON.stringify(places) === JSON.stringify((await api(base, '/api/scripts')).map(s => s.where)), JSON.stringify(places));
  await api(base, '/api/emotes/play', { id: first, query: 'looks through binoculars' });
  await until(async () => (await api(base, '/api/emotes/log')).length > 0);
  await openView(page, '#emotes');
  await page.fill('input[name="emote-query"]', 'binoculars');
  const found = await sent(page, rows, 'emotes.search', () => press(page, 'Search'));
  ok('emotes: a search lists what the route finds', found.reply.length > 0 && await until(() => page.evaluate((n) => document.querySelectorAll('.emote-found tbody tr').length === n, found.reply.length)));
  const [emoteName, emote] = await page.evaluate(() => Array.from(document.querySelector('[data-part="emote-list"] tbody tr').children).slice(0, 3).map(c => c.textContent).filter((c, i) => i !== 1));
  await redrawn(page, () => page.locator('[data-part="emote-list"] tbody tr').first().getByRole('button', { name: 'Mark wrong' }).dispatchEvent('click'));
  const fix = async () => ((await api(base, '/api/emotes/fixes')).find(f => f.hash === emote) || {}).fix;
  ok('emotes: an emote marked wrong is kept as a correction', ((await fix()) || {}).wrong === true);
  await redrawn(page, () => page.locator('[data-part="emote-fixes"] tr', { hasText: emoteName }).getByRole('button', { name: 'Clear' }).dispatchEvent('click'));
  ok('emotes: and the correction cleared', !(await fix()));
  // An example of the manual is a request of the mod API it teaches, whichever row of the table that is.
  await openView(page, '#apidoc');
  const [example] = await Promise.all([page.waitForRequest((r) => new URL(r.url()).pathname.startsWith('/api/v1')), page.locator('button.run-example').first().dispatchEvent('click')]);
  t.rec.used.set('manual.example', 1);
  ok('manual: an example runs against the program', (await example.response()).status() === 200
     && await until(() => page.evaluate(() => /^200 /.test((document.querySelector('.example-out') || {}).textContent || ''))));
}

module.exports = { actionsView, pluginsView, triggersView, promptsView, assetsAndScripts };
