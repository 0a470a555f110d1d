-- A headless Ardour session: Varo on a track fed by the dummy backend's sine, "Peak Reduction" set,
-- transport rolled for a second, then the track's peak meter (after the plug-in) printed. Nothing is
-- exported: Ardour 7's export, run this way, now and then corrupts its own heap, with or without a
-- plug-in on the track. Settings from the environment:
--   SESSION_DIR (absolute; the session folder must not exist),
--   PLUGIN_TYPE (VST3, the default, or LXVST for the VST2 plug-in),
--   PEAK_REDUCTION (in the range Ardour shows: percent for VST3, 0 to 1 for VST2)
local sdir = assert(os.getenv("SESSION_DIR"), "SESSION_DIR")
local peak_reduction = tonumber(os.getenv("PEAK_REDUCTION") or "0")
local plugin_type = ARDOUR.PluginType[os.getenv("PLUGIN_TYPE") or "VST3"]
assert(plugin_type, "unknown PLUGIN_TYPE")
local rate = 48000
local seconds = 1

local backend = AudioEngine:set_backend("None (Dummy)", "", "")
assert(backend, "no dummy backend")
backend:set_device_name("Sine Wave")
local s = create_session(sdir, "varo", rate)
assert(s, "create_session failed")

local tracks = Session:new_audio_track(1, 2, nil, 1, "Varo track", ARDOUR.PresentationInfo.max_order,
                                       ARDOUR.TrackMode.Normal, true, false)
local track = tracks:front()

local proc = ARDOUR.LuaAPI.new_plugin(Session, "Varo", plugin_type, "")
assert(not proc:isnil(), "plug-in Varo not found")
assert(track:add_processor_by_index(proc, 0, nil, true) == 0, "add_processor failed")
local insert = proc:to_insert()
local plug = insert:plugin(0)
print(string.format("inserted: %s by %s, %d parameters", proc:display_name(), plug:maker(), plug:parameter_count()))

-- "Peak Reduction" as given; "Auto makeup gain" off, because on a steady sine the automatic make-up
-- would win back what the compressor takes and hide the compression.
local wanted = { ["Peak Reduction"] = peak_reduction, ["Auto makeup gain"] = 0 }
local set = 0
for i = 0, plug:parameter_count() - 1 do
  local label = plug:parameter_label(i)
  if plug:parameter_is_input(i) and wanted[label] ~= nil then
    local ctrl = proc:to_automatable():automation_control(
      Evoral.Parameter(ARDOUR.AutomationType.PluginAutomation, 0, i), false)
    -- Ardour shows VST3 parameters in their own range (the percent goes in as it is), VST2 ones as 0..1.
    ctrl:set_value(wanted[label], PBD.GroupControlDisposition.NoGroup)
    print(string.format("%s: %s (range %s..%s)", label, tostring(ctrl:get_value()), tostring(ctrl:lower()),
                        tostring(ctrl:upper())))
    set = set + 1
  end
end
assert(set == 2, "parameters not found")

track:monitoring_control():set_value(ARDOUR.MonitorChoice.MonitorInput, PBD.GroupControlDisposition.NoGroup)
Session:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
sleep(seconds)
print(string.format("rolling: %s", tostring(Session:transport_rolling())))
for c = 0, 1 do
  print(string.format("track peak %d: %.2f dBFS", c, track:peak_meter():meter_level(c, ARDOUR.MeterType.MeterPeak)))
end
Session:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
close_session()
quit()
