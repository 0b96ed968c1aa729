"""Every script command on a copy of the sample project, driven over the
script server's socket as a user's script would: each one once with
arguments that succeed and, where it takes arguments, once refused.

usage: script_all_commands_socket_test.py <QivKestoForgeC> <examples/SampleGame folder>
"""
import os
import re
import socket
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import script_socket_support as support  # noqa: E402
from script_socket_support import server  # noqa: E402


class AllCommandsOverSocketTest(support.SampleServerCase):
    prefix = "qiv_all_commands_"

    def setUp(self):
        # The sample's user chooses the PC target.
        os.environ["USER"] = "sample"
        super().setUp()
        self.answered = set()

    def call(self, function, **arguments):
        reply = super().call(function, **arguments)
        self.answered.add(function)
        self.assertNotIn("API name [", reply.get("message", ""), function)
        self.assertNotIn('"KeyCode"', str(reply.get("data", "")))
        return reply

    def finish(self):
        output = super().finish()
        # An encryption key never reaches the console either.
        self.assertIsNone(re.search(r"KeyCode\W*[1-9]|12345", output), output)
        return output

    def test_encryption_key_is_never_shown(self):
        target = self.find("TargetConfigPc", "PC")
        replies = (self.call("set_value", target=target, field="KeyCode", value="12345"),
                   self.call("get_value", target=target, field="KeyCode"),
                   self.call("get_values", target=target, field_names=["KeyCode"]))
        for reply in replies:
            self.assertNotIn("12345", str(reply), reply)
        self.assertEqual(replies[0]["status"], "success", replies[0])
        self.assertEqual(replies[1]["data"], "********", replies[1])

    def refused(self, expected, function, /, **arguments):
        self.assertEqual(self.error(function, **arguments), expected, function)

    def test_log_tree_and_value_commands(self):
        for function in ("ping", "clear_log", "get_tool_version", "get_script_argument", "get_script_file_path",
                         "get_root", "get_project_materialinfo", "get_bookmarks",
                         "stop_all", "get_user_settings", "get_project_material_rootfolder"):
            self.data(function)
        # Without a connection the stop still ends in-game preview.
        self.assertEqual(self.call("stop_ingame_preview")["status"], "success")
        for function in ("log", "stdout", "warning"):
            self.data(function, message="hello")
        self.refused("Failed to parse [message].", "log", message=5)
        self.refused("Failed to parse [message].", "stdout", message=5)
        self.refused("Failed to parse [message].", "warning", message=5)
        self.refused("broken", "stderr", message="broken")

        self.assertTrue(self.data("get_global_folder", type="GlobalFolder"))
        self.refused("Specified type [Nope] is not currently available.", "get_global_folder", type="Nope")
        music = self.data("get_workunit", name="Music")
        self.assertTrue(self.data("get_cuesheet_rootfolder", workunit=music))
        self.refused("WorkUnit is not found.", "get_cuesheet_rootfolder", workunit="nothing")
        voices = self.data("get_workunit", name="Voices")
        self.assertTrue(self.data("get_material_rootfolder", workunit=voices))
        self.refused("WorkUnit is not found.", "get_material_rootfolder", workunit="nothing")

        title = self.find("Cue", "Title")
        bgm = self.find("CueSheet", "BGM")
        self.refused("Object type is not specified.", "find_object", name="Title")
        self.assertIn(title, self.data("find_objects", type="Cue"))
        self.refused("Specified type [] is not currently available.", "find_objects")
        self.assertEqual(self.data("get_parent", target=title, type="CueSheet"), bgm)
        self.refused("Specified type [Nope] is not currently available.", "get_parent", target=title, type="Nope")
        self.assertIn(title, self.data("get_child_objects", parent=bgm, type="Cue"))
        self.assertEqual(self.data("get_child_object", parent=bgm, type="Cue", name="Title"), title)
        path = self.data("get_object_path", target=title)
        self.assertEqual(self.data("get_object_from_path", object_path=path), title)
        self.refused("Target is not found.", "get_object_path", target="nothing")
        self.assertEqual(self.data("get_type_name", target=title), "Cue")
        self.refused("Target is not found.", "get_type_name", target="")
        self.data("select_object", target=title)
        self.assertEqual(self.data("get_selected_objects", type="Cue"), [title])
        self.refused("Target is not found.", "select_object", target="nothing")

        self.data("set_value", target=title, field="Volume", value="0.5")
        self.assertEqual(self.data("get_value", target=title, field="Volume"), "0.5")
        self.refused("Failed to set a value.", "set_value", target=title, field="Volume", value="9")
        self.data("set_values", target=title, field_name_and_values={"Volume": "0.25"})
        self.assertEqual(self.data("get_values", target=title, field_names=["Volume"])["Volume"], "0.25")
        self.refused("Target is not found.", "get_values", target="nothing", field_names=["Volume"])
        region = self.find("Waveform", "hero_hello.wav")
        self.assertTrue(self.data("get_actual_value", target=region, field_name="StreamType"))
        self.refused("Target is not found.", "get_actual_value", target="nothing", field_name="StreamType")
        # A wrong JSON type reads as empty text; an unknown id names nothing.
        self.refused("Target is not found.", "get_value", target=7, field="Volume")

        self.data("add_bookmark", target=title)
        self.assertIn(title, self.data("get_bookmarks"))
        self.data("remove_bookmark", target=title)
        self.refused("Target is not found.", "add_bookmark", target="nothing")
        self.refused("Target is not found.", "remove_bookmark", target="nothing")

        # Questions that only a window could ask are answered, never hang.
        self.refused("The view module is not available from the console tool.", "show_dialog")
        self.refused("Cannot use [read] as mode.", "get_file_path_with_dialog", mode="read")

    def test_colour_and_category_commands(self):
        bgm = self.find("CueSheet", "BGM")
        self.data("set_color", target=bgm, value="255, 0, 0")
        self.assertEqual(self.data("get_color", target=bgm), "255,0,0")
        self.data("set_color", target=bgm, value="300,0,0")
        self.assertEqual(self.data("get_color", target=bgm), "255,0,0")
        self.refused("Failed to parse [color].", "set_color", target=bgm, value="red")
        self.assertEqual(self.data("get_color", target=bgm), "255,0,0")
        self.data("unset_color", target=bgm)
        self.assertEqual(self.data("get_color", target=bgm), "0,0,0")
        self.refused("Target is not found.", "unset_color", target="nothing")
        folder = self.data("get_parent", target=bgm, type="CueSheetFolder")
        self.refused("Cannot edit color of the target.", "get_color",
                     target=self.data("get_parent", target=folder, type="WorkUnit"))

        title = self.find("Cue", "Title")
        ambience = self.find("Cue", "ForestAmbience")
        categories = self.data("find_objects", type="Category")
        self.assertTrue(categories)
        self.data("set_categories", cue=title, category_list=[categories[0]])
        self.assertEqual(self.data("get_categories", cue=title), [categories[0]])
        self.refused("Specified object is not Cue.", "get_categories", cue=bgm)
        self.refused("Category is not found. Snare", "set_categories", cue=title, category_list=["Snare"])
        self.data("add_category_to_cues", cue_list=[title, ambience], category=categories[0])
        self.assertEqual(self.data("get_categories", cue=ambience), [categories[0]])
        self.refused("Category is not found.", "add_category_to_cues", cue_list=[title])
        self.data("set_categories", cue=title)
        self.assertEqual(self.data("get_categories", cue=title), [])

    def test_mixer_commands(self):
        mixer = self.find("DspSetting", "Mixer")
        made = self.data("create_mixer", object_name="Battle")
        self.assertTrue(made)
        self.refused("Already an object of the same name exists.", "create_mixer", object_name="battle")
        snapshot = self.data("get_child_objects", parent=mixer, type="DspSettingSnapshot")[0]
        buses = []
        for name in ("A", "B", "C"):
            buses.append(self.data("create_object", parent=mixer, type="DspBus", name=name))
        self.assertEqual(self.data("get_child_object", parent=snapshot, type="DspBus", name="C") != "", True)
        a, b, c = buses
        master = self.data("get_child_objects", parent=mixer, type="DspBusMaster")[0]
        self.data("add_mixer_bus_send", bus_from=a, bus_to=b, send_level="1")
        self.data("add_mixer_bus_send", bus_from=b, bus_to=c, send_level="0.5")
        self.refused("The send destination Bus A already has a send to C.", "add_mixer_bus_send",
                     bus_from=c, bus_to=a, send_level="0")
        self.refused("Send level is out of range.", "add_mixer_bus_send", bus_from=a, bus_to=c, send_level="1.0001")
        self.refused("Failed to parse [bus_from].\nSpecified object is not Bus.", "add_mixer_bus_send",
                     bus_from=master, bus_to=a, send_level="0")
        self.data("remove_mixer_bus_send", bus_from=a, bus_to=b)
        self.refused("Failed to parse [bus_to].\nBus is not found.", "remove_mixer_bus_send", bus_from=a, bus_to="x")

        reverb = self.data("add_bus_effect", bus=a, name="Reverb")
        self.assertEqual(self.data("get_bus_effect", bus=a, bus_effect_name="Reverb"), reverb)
        self.refused("Selected Bus Effect is already added.", "add_bus_effect", bus=a, name="Reverb")
        self.refused("No available effects were found. QIVTONE/IRReverb", "add_bus_effect",
                     bus=a, name="QIVTONE/IRReverb")
        self.refused("No Bus Effect corresponding to the specified name.", "get_bus_effect",
                     bus=a, bus_effect_name="reverb")
        self.data("copy_bus_effect", bus_effect=reverb, destination_bus=b)
        self.refused("Cannot copy to the same Bus.", "copy_bus_effect", bus_effect=reverb, destination_bus=a)

        self.data("move_bus", bus=a)
        self.assertEqual(self.data("get_child_objects", parent=mixer, type="DspBus")[-1], a)
        self.data("move_bus", bus=a, destination_bus=b)
        self.refused("Failed to parse [bus].\nSpecified object is not Bus.", "move_bus", bus=master)

        sample_reverb = self.data("get_bus_effect", bus=self.data("get_child_object", parent=mixer, type="DspBus",
                                                                   name="Reverb"), bus_effect_name="Reverb")
        self.data("sync_snapshot_effect_parameters", bus_effect=sample_reverb, mixer_snapshot=snapshot)
        self.refused("Specified object is not Mixer Snapshot.", "sync_snapshot_effect_parameters",
                     bus_effect=sample_reverb, mixer_snapshot=mixer)
        self.data("save_project_all")

    def test_creation_links_and_busmaps(self):
        bgm = self.find("CueSheet", "BGM")
        folder = self.data("get_parent", target=bgm, type="CueSheetFolder")
        sheet = self.data("create_object", parent=folder, type="CueSheet", name="Scenario")
        self.refused("Parent object is not found.", "create_object", parent="nothing", type="Cue", name="X")
        # A material of the cue sheet's own work unit.
        material = self.find("Waveform", "title_theme.wav")
        cue = self.data("create_simple_cue", parent=sheet, material=material)
        self.refused("Parent object is not found.", "create_simple_cue", parent="nothing", material=material)
        # A material of another work unit's material information could not be
        # found again at the next load: refused before anything is made.
        voices = self.find("Waveform", "hero_hello.wav")
        self.assertTrue(self.error("create_simple_cue", parent=sheet, material=voices).startswith("Failed to create"))
        track = self.data("get_child_objects", parent=cue, type="CueSynthTrack")[0]
        self.assertTrue(self.data("create_waveform_region", parent=track, material=material))
        self.refused("Parent object is not found.", "create_waveform_region", parent="nothing", material=material)
        other = self.data("create_object", parent=sheet, type="Cue", name="Other")
        other_track = self.data("create_object", parent=other, type="CueSynthTrack", name="T")
        self.assertTrue(self.data("create_cuelink", target=other_track, cue=cue))
        self.refused("Parent object is not found.", "create_cuelink", target="nothing", cue=cue)
        self.assertTrue(self.data("create_external_cuelink", target=other_track, link_cue_id="12"))
        self.refused("Target is not found.", "create_external_cuelink", target="nothing", link_cue_id="12")
        self.assertTrue(self.data("create_beatsynctrack", parent=cue))
        self.refused("Parent object is not found.", "create_beatsynctrack", parent="nothing")
        self.assertTrue(self.data("create_beatsync", parent=cue, bpm="120"))
        self.refused("Failed to parse [bpm].", "create_beatsync", parent=cue, bpm="10")

        controls = self.data("find_objects", type="TavenControlFolder")[0]
        control = self.data("create_object", parent=controls, type="TavenControl", name="Wind")
        taven = self.data("create_taven", parent=cue, taven_control=control, name="Curve")
        self.refused("Parent object is not found.", "create_taven", parent="nothing", taven_control=control, name="C")
        graph = self.data("create_taven_graph", taven=taven, graph_type="Volume")
        self.refused("A graph of the same type already exists.", "create_taven_graph", taven=taven,
                     graph_type="Volume")
        self.data("create_taven_point", taven_graph=graph, taven_control_value="0.5", taven_destination_value="1")
        self.refused("TAVEN control value is out of range. [0.000, 1.000]", "create_taven_point", taven_graph=graph,
                     taven_control_value="2", taven_destination_value="1")
        self.assertEqual(self.data("get_taven_graph", taven=taven, graph_type="Volume"), graph)
        self.refused("Parent object is not found.", "get_taven_graph", taven="nothing", graph_type="Volume")
        # A link goes to a shared TAVEN (here one in the Music work unit's own
        # reference folder); a cue's own one is refused.
        references = [folder for folder in self.data("find_objects", type="ReferenceTavenFolder")
                      if self.data("get_object_path", target=folder).startswith("/WorkUnits/Music/")][0]
        shared = self.data("create_taven", parent=references, taven_control=control, name="Shared")
        self.assertTrue(self.data("create_tavenlink", parent=other, taven=shared))
        self.refused("Specified TAVEN is not Global TAVEN nor Reference TAVEN.", "create_tavenlink", parent=other,
                     taven=taven)
        automation = self.data("create_automation", parent=cue, graph_type="Pitch")
        self.refused("Parent object is not found.", "create_automation", parent="nothing", graph_type="Pitch")
        self.data("create_automation_point", automation=automation, time_ms="10",
                  automation_destination_value="0")
        self.refused("Automation time is negative.", "create_automation_point", automation=automation,
                     time_ms="-1", automation_destination_value="0")
        self.assertEqual(self.data("get_automation", parent=cue, graph_type="Pitch"), automation)
        self.refused("Parent object is not found.", "get_automation", parent="nothing", graph_type="Pitch")

        own = self.data("create_custom_busmap", cue=cue)
        self.refused("Already Custom Busmap exists.", "create_custom_busmap", cue=cue)
        self.assertEqual(self.data("get_custom_busmap", cue=cue), own)
        map_ = self.data("create_busmap_for_cue", name="Stage")
        self.refused("BusMap name is not specified.", "create_busmap_for_cue")
        self.assertEqual(self.data("get_busmap_for_cue", busmap_name="Stage"), map_)
        self.refused("BusMap name is not specified.", "get_busmap_for_cue")
        self.data("get_busmap_for_taven")

        # Copy, duplicate and move.
        duplicate = self.data("duplicate_object", target=other)
        self.assertTrue(duplicate)
        self.assertNotEqual(duplicate, other)
        self.refused("Target is not found.", "duplicate_object", target="nothing")
        copy = self.data("copy_object", target=other, destination_parent=bgm)
        self.assertTrue(copy)
        self.refused("Target is not found.", "copy_object", target="nothing", destination_parent=bgm)
        self.data("move_object", target=copy, destination_parent=sheet)
        self.refused("Target is not found.", "move_object", target="nothing", destination_parent=sheet)

        self.data("delete_object", target=other)
        self.refused("Target is not found.", "delete_object", target=other)

        target = self.find("TargetConfigPc", "PC")
        self.data("build_cuesheet", cuesheet=bgm, target=target)
        self.assertTrue([name for _, _, files in os.walk(self.folder) for name in files if name == "BGM.kcb"])
        self.refused("Target Config is not found.", "build_cuesheet", cuesheet=bgm)
        self.data("clean_all")
        self.data("save_project_all")
        self.data("save_workunit", workunit=self.data("get_parent", target=sheet, type="WorkUnit"))
        self.refused("WorkUnit is not found.", "save_workunit", workunit="nothing")

        saved = self.data("get_values", target=cue, field_names=["Name", "Volume", "CueID"])
        self.assertNotIn("[ReLink]", self.finish())
        self.start()
        again = self.find("Cue", saved["Name"])
        self.assertEqual(self.data("get_values", target=again, field_names=["Name", "Volume", "CueID"]), saved)
        self.assertNotIn("[ReLink]", self.finish())

    def test_project_work_unit_and_material_commands(self):
        unit = self.data("create_workunit", name="Extra")
        self.refused("Already an object of the same name exists.", "create_workunit", name="extra")
        self.assertEqual(self.data("get_workunit", name="Extra"), unit)
        self.refused("WorkUnit name is not specified.", "get_workunit")
        self.assertTrue(self.data("get_materialinfo", workunit=unit))
        self.refused("WorkUnit is not found.", "get_materialinfo", workunit="nothing")
        self.data("exclude_workunit", workunit=unit)
        self.refused("WorkUnit is not found.", "exclude_workunit", workunit="nothing")
        self.data("include_workunit", name="Extra")
        self.refused("WorkUnitFile is not found.", "include_workunit", name="extra")
        unit = self.data("get_workunit", name="Extra")
        self.data("exclude_workunit", workunit=unit)
        self.data("delete_workunit", name="Extra")
        self.refused("WorkUnit name is not specified.", "delete_workunit")

        music = self.find("WaveformSubFolder", "Music")
        theme = os.path.join(self.project, "Materials", "Music", "title_theme.wav")
        outside = os.path.join(self.folder, "fanfare.wav")
        with open(theme, "rb") as source, open(outside, "wb") as copy:
            copy.write(source.read())
        self.assertTrue(self.data("register_material", parent=music, file_path=outside))
        self.refused("Specified file does not exist. " + self.folder, "register_material", parent=music,
                     file_path=self.folder)
        with open(theme, "rb") as source, open(os.path.join(os.path.dirname(theme), "picked.wav"), "wb") as copy:
            copy.write(source.read())
        self.data("register_unregistered_materials", material_folder=music)
        self.find("Waveform", "picked.wav")
        self.refused("Target is not found.", "register_unregistered_materials", material_folder="nothing")
        self.data("sync_local_files", target_list=[music])
        self.refused("Target is not found.", "sync_local_files", target=music)
        self.refused("", "create_lipsync_file", target=self.find("Waveform", "title_theme.wav"))
        self.refused("Target is not found.", "create_lipsync_file", target="nothing")

        self.assertTrue(self.data("create_target_config", name="Console", type="TargetConfigSwitch"))
        self.refused("Specified object is not Target Config. CueSheet", "create_target_config", name="T",
                     type="CueSheet")
        cue = self.find("Cue", "Title")
        self.data("start_playback_cue", cue=cue)
        # The playback's state while the short cue prepares, plays or is
        # being removed ("error", as any status but 4), "4" once it ended.
        status = self.call("get_playback_status", cue=cue)
        self.assertIn(status["data"], ("1", "2", "3", "4"))
        self.assertEqual(status["status"], "success" if status["data"] == "4" else "error")
        self.data("stop_all")
        self.refused("Cue is not found.", "get_playback_status")
        self.refused("Cue is not found.", "start_playback_cue", cue="nothing")
        self.assertEqual(self.call("start_ingame_preview", ip_address="not an address")["status"], "error")

        project_file = os.path.join(self.project, "SampleGame.ksfgproject")
        self.data("open_project", file_path=project_file)
        self.refused("Project file path is not specified.", "open_project")
        self.assertTrue(self.error("create_project", folder_path=self.folder, project_name="a/b")
                        .startswith("Cannot use [a/b] as Name."))
        self.data("create_project", folder_path=self.folder, project_name="Fresh")
        # The new project is the open one, with its language folder.
        self.assertTrue(self.data("create_language_settings", name="fr", reference_folder_name="French"))
        self.refused("Cannot use [a.b] as Reference folder name.", "create_language_settings", name="de",
                     reference_folder_name="a.b")

    def test_clients_at_once_and_bad_frames(self):
        port = self.run_port()
        clients = [socket.create_connection(("127.0.0.1", port), timeout=server.TIMEOUT) for _ in range(100)]
        try:
            for client in clients:
                client.sendall(server.frame(server.request("ping")))
            for client in clients:
                self.assertEqual(server.receive_reply(client), server.PING_REPLY)
        finally:
            for client in clients:
                client.close()
        broken = socket.create_connection(("127.0.0.1", port), timeout=server.TIMEOUT)
        broken.sendall(server.frame(b"{not json"))
        self.assertEqual(server.receive_reply(broken), server.PARSE_ERROR)
        broken.close()
        self.data("ping")
        unknown = super().call("no_such_function")
        self.assertEqual(unknown["message"], "API name [no_such_function] is not found.")

    def run_port(self):
        return self.client.getpeername()[1]


if __name__ == "__main__":
    support.main()
