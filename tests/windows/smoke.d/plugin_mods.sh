# Corvane.asi under wine with the stand-ins of two outside mods: LOADVH loads VeviVari.dll from the
# plug-in's folder and a SPAWN is carried out by VeviVari's spawner on its script thread; vise-menu.asi,
# loaded by the host as the game's loader does, takes a weapon hand-over. Sourced after plugin_act.sh.
mods_prefix="$build/wineprefix-plugin"
mods_game="$work/game-mods"
mkdir -p "$mods_game/plugins/Corvane"
cp "$build/plugin/host/Corvane.asi" "$build/tools/simhost/VeviVari.dll" "$build/tools/simhost/vise-menu.asi" "$mods_game/plugins/"
cp "$build/tools/pipeprobe/pipeprobe.exe" "$mods_game/plugins/Corvane/Corvane.exe"
mods_person=000000020000000100000000000000b1
# VeviVari's script thread takes its first turn before it serves a spawn; the probe stays past the host's
# frames, so that no second probe started on its leaving writes over what it received.
printf 'LOADVH\tv0\n#wait 2000\nSPAWN\tv1\t643ab47d\t1.5,2,3\t90.5\t\nACT\tgivewpn\t%s\t\t453432689\n' "$mods_person" \
  >"$mods_game/plugins/Corvane/send.txt"
echo 60 >"$mods_game/plugins/Corvane/stay.txt"
mods_asi=$(win_path "$mods_game/plugins/Corvane.asi")
WINEPREFIX="$mods_prefix" wine_run 150 "$build/tools/winhost/winhost.exe" "$mods_asi" 1500 mods \
  >"$work/winhost-mods.out" 2>&1 || true
mods_received="$mods_game/plugins/Corvane/received.txt"
check "LOADVH loads VeviVari.dll from the plug-in's folder" grep -q "winhost: VeviVari.dll is loaded" "$work/winhost-mods.out"
check "the spawn goes through VeviVari's spawner" \
  grep -q "Corvane: VeviVari is loaded: spawning goes through VeviVari's own spawnPed/spawnVehicle" "$work/winhost-mods.out"
check "and is answered with the person it reported" \
  grep -q "{\"t\":\"spawned\",\"req\":\"v1\",\"ok\":true,\"id\":\"$mods_person\"" "$mods_received"
check "vise-menu takes the weapon" \
  grep -q "{\"t\":\"givewpn\",\"id\":\"$mods_person\",\"hash\":453432689,\"ok\":true,\"why\":\"queued in vise-menu\"}" "$mods_received"
check "each stand-in was asked once and VeviVari's thread parked" \
  grep -q "winhost: VeviVari spawned 1 time(s), parked yes; vise-menu gave 1 time(s)" "$work/winhost-mods.out"
stop_wineserver "$mods_prefix"
