"""Creation, deletion, bookmark, dialog, TAVEN and bus-map commands through the
script server's socket.

usage: script_commands_socket_test.py <QivKestoForgeC> <examples/SampleGame folder>
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import script_socket_support as support  # noqa: E402


class ScriptCommandsOverSocketTest(support.SampleServerCase):
    prefix = "qiv_script_commands_"

    def test_delete_bookmark_and_dialog_commands(self):
        cue = self.find("CueSynthCue", "ForestAmbience")
        self.assertEqual(self.ask("add_bookmark", target=cue)["status"], "success")
        self.assertEqual(self.ask("add_bookmark", target=cue)["status"], "success")
        self.assertEqual(self.ask("get_bookmarks")["data"].count(cue), 1)

        sheet = self.find("CueSheet", "BGM")
        self.assertEqual(self.ask("remove_bookmark", target=sheet)["status"], "success")

        self.assertEqual(self.ask("delete_object", target=cue)["status"], "success")
        self.assertEqual(self.ask("get_type_name", target=cue)["message"], "Target is not found.")
        self.assertNotIn(cue, self.ask("get_bookmarks")["data"])

        self.assertEqual(self.ask("show_dialog", button_name_list=["A", "B", "C", "D"])["message"],
                         "The number of buttons is limited to three.")
        self.assertEqual(self.ask("show_dialog")["message"],
                         "The view module is not available from the console tool.")
        self.assertEqual(self.ask("get_file_path_with_dialog", mode="read")["message"],
                         "Cannot use [read] as mode.")

    def test_creation_commands(self):
        sheet = self.find("CueSheet", "BGM")
        made = self.ask("create_object", parent=sheet, type="Cue", name="C")
        self.assertEqual(made["status"], "success", made)
        self.assertEqual(self.find("Cue", "C"), made["data"])
        self.assertEqual(self.ask("create_object", parent=sheet, type="Cue", name="c")["message"],
                         "Already an object of the same name exists.")
        self.assertEqual(self.ask("create_object", parent=sheet, object_type="KfOoCue", name="D")["message"],
                         "Specified type [KfOoCue] is not currently available.")

        # A cue sheet with a cue, its track and region, named after the file.
        folder = self.ask("get_parent", target=sheet, type="CueSheetFolder")["data"]
        material = self.find("Waveform", "title_theme.wav")
        cue = self.ask("create_simple_cue", parent=folder, material=material)
        self.assertEqual(cue["status"], "success", cue)
        track = self.ask("get_child_objects", parent=cue["data"], type="CueSynthTrack")["data"]
        self.assertEqual(len(track), 1)
        self.assertEqual(self.ask("get_value", target=track[0], field_name="Name")["data"], "Track_title_theme")
        region = self.ask("create_waveform_region", parent=track[0], material=material)
        self.assertEqual(region["status"], "success", region)
        # The simple cue's own region took the file's name with its extension.
        self.assertEqual(self.ask("get_value", target=region["data"], field_name="Name")["data"], "title_theme.wav_0")

        title_track = self.ask("get_child_objects", parent=self.find("Cue", "Title"), type="CueSynthTrack")["data"]
        link = self.ask("create_external_cuelink", target=title_track[0], link_cue_id="12")
        self.assertEqual(link["status"], "success", link)
        self.assertEqual(self.ask("get_value", target=link["data"], field_name="Name")["data"], "LinkCue")
        self.assertEqual(self.ask("create_beatsync", parent=self.find("Cue", "Title"), bpm="10")["message"],
                         "Failed to parse [bpm].")

    def test_build_cuesheet(self):
        sheet = self.find("CueSheet", "BGM")
        target = self.find("TargetConfigPc", "PC")
        cue = self.find("Cue", "Title")
        self.assertEqual(self.ask("build_cuesheet", cuesheet=cue, target=target)["message"],
                         "Specified object is not CueSheet. Title")
        folder = self.ask("get_parent", target=target, type="TargetConfigFolder")["data"]
        self.assertEqual(self.ask("build_cuesheet", cuesheet=sheet, target=folder)["message"],
                         "Specified object is not Target Config. TargetConfigs")
        self.assertEqual(self.ask("build_cuesheet", cuesheet=sheet)["message"], "Target Config is not found.")
        # A language that names nothing is no language.
        built = self.ask("build_cuesheet", cuesheet=sheet, target=target, language="nothing")
        self.assertEqual(built["status"], "success", built)
        kcbs = [name for _, _, files in os.walk(self.folder) for name in files if name == "BGM.kcb"]
        self.assertTrue(kcbs)

    def test_taven_automation_and_busmap_commands(self):
        controls = self.ask("find_objects", type="TavenControlFolder")["data"]
        self.assertTrue(controls)
        control = self.ask("create_object", parent=controls[0], type="TavenControl", name="Wind")["data"]
        cue = self.find("CueSynthCue", "Title")
        taven = self.ask("create_taven", parent=cue, taven_control=control, name="Curve")["data"]
        graph = self.ask("create_taven_graph", taven=taven, graph_type="Volume")["data"]
        for value in ("0.5", "0.2", "0.8"):
            self.assertEqual(self.ask("create_taven_point", taven_graph=graph, taven_control_value=value,
                                      taven_destination_value="1")["status"], "success")
        points = self.ask("get_child_objects", parent=graph, type="TavenPoint")["data"]
        values = [self.ask("get_value", target=point, field_name="ControlValue")["data"] for point in points]
        self.assertEqual([float(value) for value in values], [0.2, 0.5, 0.8])
        self.assertEqual(self.ask("create_taven_point", taven_graph=graph, taven_control_value="1.0006",
                                  taven_destination_value="1")["message"],
                         "TAVEN control value is out of range. [0.000, 1.000]")
        self.assertEqual(self.ask("create_taven_graph", parent=taven, param_type="Volume")["message"],
                         "A graph of the same type already exists.")

        automation = self.ask("create_automation", parent=cue, graph_type="Pitch")["data"]
        self.assertEqual(self.ask("create_automation_point", automation=automation, time_ms="-0.001",
                                  automation_destination_value="0")["message"], "Automation time is negative.")
        self.assertEqual(self.ask("get_automation", parent=cue, graph_type="Pitch")["data"], automation)

        own = self.ask("create_custom_busmap", cue=cue)["data"]
        self.assertTrue(own)
        self.assertEqual(self.ask("create_custom_busmap", cue=cue)["message"], "Already Custom Busmap exists.")
        self.assertEqual(self.ask("get_custom_busmap", cue=cue)["data"], own)
        made = self.ask("create_busmap_for_cue", name="Stage")["data"]
        self.assertEqual(self.ask("get_busmap_for_cue", busmap_name="Stage")["data"], made)
        self.assertEqual(self.ask("get_busmap_for_cue", busmap_name="stage")["data"], "")


if __name__ == "__main__":
    support.main()
