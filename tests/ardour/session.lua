-- Drives headless Ardour (ardour7-lua) through a user's round trip with
-- "Pelmora (MPE)":
--   create FOLDER NAME WAV   a new session: a MIDI track with the plug-in, a
--                            preset and a parameter chosen, a few MPE notes,
--                            an automated cutoff sweep; renders WAV, saves
--   reopen FOLDER NAME WAV   opens the saved session, renders WAV, saves
-- The export preset (32-bit float WAV, no dither, no normalising) must be in
-- the user's export folder; its id is below. Any failure ends the process
-- with a non-zero status.

local kExportPreset = "5e5d3254-4c37-43aa-9027-8bd8ab5ec8bf"
local kPluginName = "Pelmora (MPE)"
local kSampleRate = 48000
local kRenderSeconds = 4

-- Plug-in parameter indices as Ardour numbers them (the plug-in's order).
local kPresetIndex = 0
local kCutoffIndex = 8
local kResonanceIndex = 9
local kWarmPad = 2 / 5 -- the third of six factory presets, normalized
local kResonance = 0.55

local mode, folder, name, wav = arg[1], arg[2], arg[3], arg[4]

local function fail (text)
	io.stderr:write ("session.lua: " .. text .. "\n")
	os.exit (1)
end

if (mode ~= "create" and mode ~= "reopen") or not folder or not name or not wav then
	fail ("usage: session.lua create|reopen FOLDER NAME WAV")
end

-- Lets the engine run a few process cycles, so that values set from here
-- reach the plug-in before the next step.
local function settle ()
	for _ = 1, 8 do
		ARDOUR.LuaAPI.wait_for_process_callback (1, 1000)
	end
end

local function instrument_track ()
	for route in Session:get_routes ():iter () do
		local track = route:to_track ()
		if not track:isnil () and not track:nth_plugin (0):isnil () then
			local proc = track:nth_plugin (0)
			if proc:name () == kPluginName then
				return track, proc
			end
		end
	end
	fail ("no track holds " .. kPluginName)
end

local function add_track ()
	local info = ARDOUR.LuaAPI.new_plugin_info (kPluginName, ARDOUR.PluginType.VST3)
	if info:isnil () then
		fail ("Ardour does not know " .. kPluginName .. " (is the VST3 cache filled?)")
	end
	local tracks = Session:new_midi_track (
		ARDOUR.ChanCount (ARDOUR.DataType ("midi"), 1), ARDOUR.ChanCount (ARDOUR.DataType ("audio"), 2),
		true, info, nil, nil, 1, "Pelmora", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
	if tracks:size () ~= 1 then
		fail ("could not add a MIDI track")
	end
	return instrument_track ()
end

-- A region holding one note on each of three member channels of the lower
-- MPE zone (channels 2 to 4), as an MPE controller sends a chord.
local function add_notes (track)
	-- Bouncing the empty track's range gives an empty MIDI region of that length.
	local region = track:bounce_range (0, kRenderSeconds * kSampleRate, ARDOUR.InterThreadInfo (),
	                                   ARDOUR.LuaAPI.nil_proc (), false, "notes")
	if region:isnil () then
		fail ("could not make a MIDI region")
	end
	local model = region:to_midiregion ():model ()
	local command = model:new_note_diff_command ("notes")
	local notes = {
		-- channel (0-based), start beat, length in beats, note, velocity
		{1, 0, 3, 48, 100},
		{2, 1, 2, 55, 90},
		{3, 2, 1, 64, 110},
	}
	for _, n in ipairs (notes) do
		command:add (ARDOUR.LuaAPI.new_noteptr (n[1], Temporal.Beats (n[2], 0), Temporal.Beats (n[3], 0), n[4], n[5]))
	end
	model:apply_command (Session, command)
	track:playlist ():add_region (region, Temporal.timepos_t (0), 1, false)
end

-- While the notes sound (the first 1.5 s at the session's 120 beats per
-- minute) the cutoff sweeps up and part of the way back; times in seconds.
local function automate_cutoff (proc)
	local list, control_list, descriptor = ARDOUR.LuaAPI.plugin_automation (proc, kCutoffIndex)
	if list:isnil () then
		fail ("the cutoff cannot be automated")
	end
	local points = {{0, 0.25}, {0.25, 0.25}, {1, 0.75}, {1.5, 0.5}}
	for _, p in ipairs (points) do
		control_list:add (Temporal.timepos_t (math.floor (p[1] * kSampleRate)), p[2], false, false)
	end
	local control = proc:to_automatable ():automation_control (
		Evoral.Parameter (ARDOUR.AutomationType.PluginAutomation, 0, kCutoffIndex), false)
	control:set_automation_state (ARDOUR.AutoState.Play)
end

local function set_parameter (proc, index, value)
	if not ARDOUR.LuaAPI.set_processor_param (proc, index, value) then
		fail ("could not set parameter " .. index)
	end
	settle ()
end

local function render (path)
	local export = Session:simple_export ()
	local dir = path:match ("^(.*)/[^/]*$") or "."
	local base = path:match ("([^/]*)%.wav$")
	export:set_folder (dir)
	export:set_name (base)
	export:set_range (0, kRenderSeconds * kSampleRate)
	if not export:set_preset (kExportPreset) then
		fail ("the export preset " .. kExportPreset .. " is not installed")
	end
	if not export:run_export () then
		fail ("the export failed")
	end
end

local function save ()
	if Session:save_state ("", false, false, false, false, false) ~= 0 then
		fail ("saving the session failed")
	end
end

if mode == "create" then
	if not create_session (folder, name, kSampleRate) then
		fail ("could not create the session in " .. folder)
	end
	local track, proc = add_track ()
	settle ()
	set_parameter (proc, kPresetIndex, kWarmPad)
	set_parameter (proc, kResonanceIndex, kResonance)
	add_notes (track)
	automate_cutoff (proc)
else
	if not load_session (folder, name) then
		fail ("could not open the session in " .. folder)
	end
	instrument_track ()
	settle ()
end

render (wav)
save ()
close_session ()
