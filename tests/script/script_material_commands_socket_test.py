"""Material, project and work-unit commands through the script server's socket.

usage: script_material_commands_socket_test.py <QivKestoForgeC> <examples/SampleGame folder>
"""
import os
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import script_socket_support as support  # noqa: E402


class MaterialCommandsOverSocketTest(support.SampleServerCase):
    prefix = "qiv_material_commands_"

    def test_register_sync_and_pick_up_materials(self):
        music = self.find("WaveformSubFolder", "Music")
        theme = os.path.join(self.project, "Materials", "Music", "title_theme.wav")
        outside = os.path.join(self.folder, "fanfare.wav")
        shutil.copyfile(theme, outside)

        reply = self.ask("register_material", parent=music, file_path=outside)
        self.assertEqual(reply["status"], "success", reply)
        self.assertTrue(os.path.exists(os.path.join(self.project, "Materials", "Music", "fanfare.wav")))
        self.assertEqual(self.find("Waveform", "fanfare.wav"), reply["data"])

        self.assertEqual(self.ask("register_material", parent=music, file_path=self.folder)["message"],
                         "Specified file does not exist. " + self.folder)

        shutil.copyfile(theme, os.path.join(self.project, "Materials", "Music", "dropped.wav"))
        self.assertEqual(self.ask("register_unregistered_materials", material_folder=music)["status"], "success")
        self.find("Waveform", "dropped.wav")

        self.assertEqual(self.ask("sync_local_files", target_list=[music])["status"], "success")
        self.assertEqual(self.ask("sync_local_files", target=music)["message"], "Target is not found.")

    def test_region_material_set_by_value(self):
        region = self.find("CueSynthWaveform", "title_theme.wav")
        forest = self.find("Waveform", "forest_ambience.wav")
        reply = self.ask("set_value", target=region, field="LinkWaveform", value=forest)
        self.assertEqual(reply["status"], "success", reply)
        self.assertEqual(self.ask("get_value", target=region, field="LinkWaveform")["data"], forest)
        hello = self.find("Waveform", "hero_hello.wav")
        self.assertEqual(self.ask("set_value", target=region, field="LinkWaveform", value=hello)["message"],
                         "Failed to set a value.")
        self.assertEqual(self.ask("get_value", target=region, field="LinkWaveform")["data"], forest)

    def test_new_project_survives_a_restart(self):
        reply = self.ask("create_project", folder_path=self.folder, project_name="Fresh")
        self.assertEqual(reply["status"], "success", reply)
        project = os.path.join(self.folder, "Fresh")
        project_file = os.path.join(project, "Fresh.ksfgproject")
        self.assertTrue(os.path.isfile(project_file))
        for folder in ("Fresh_Cache", "Fresh_Backup", "WorkUnits"):
            self.assertTrue(os.path.isdir(os.path.join(project, folder)), folder)

        made = self.ask("create_workunit", name="WU1")
        self.assertEqual(made["status"], "success", made)
        self.assertEqual(self.ask("get_workunit", name="WU1")["data"], made["data"])
        self.assertEqual(self.ask("get_workunit", name="wu1")["data"], "")
        self.assertEqual(self.ask("create_workunit", name="wu1")["message"],
                         "Already an object of the same name exists.")
        self.assertTrue(os.path.isfile(os.path.join(project, "WorkUnits", "WU1", "WU1.ksfgunit")))
        folder = self.ask("find_object", search_root=made["data"], type="CueSheetSubFolder", name="WU1")["data"]
        sheet = self.ask("create_object", parent=folder, type="CueSheet", name="Lines")
        self.assertEqual(sheet["status"], "success", sheet)
        cue = self.ask("create_object", parent=sheet["data"], type="Cue", name="Hello")
        self.assertEqual(cue["status"], "success", cue)
        self.assertEqual(self.ask("save_project_all")["status"], "success")

        # A new server process opens what the first one saved.
        self.finish()
        self.start()
        reply = self.ask("open_project", file_path=project_file)
        self.assertEqual(reply["status"], "success", reply)
        # Work units are loaded when asked for, not with the project.
        self.assertEqual(self.ask("get_workunit", name="WU1")["data"], "")
        included = self.ask("include_workunit", name="WU1")
        self.assertEqual(included["status"], "success", included)
        self.find("CueSheet", "Lines")
        self.find("Cue", "Hello")
        self.assertNotIn("[ReLink]", self.finish())

    def test_project_and_work_unit_commands(self):
        self.assertEqual(self.ask("open_project", file_path=self.project)["message"],
                         "Specified file does not exist.")
        upper = os.path.join(self.project, "SampleGame.KSFGPROJECT")
        shutil.copyfile(os.path.join(self.project, "SampleGame.ksfgproject"), upper)
        self.assertEqual(self.ask("open_project", file_path=upper)["message"],
                         "Specified file is not a project file of QIV Kesto Forge.")
        self.assertEqual(self.ask("open_project")["message"], "Project file path is not specified.")

        unit = self.find("WorkUnit", "Music")
        self.assertEqual(self.ask("save_workunit", workunit=unit)["status"], "success")
        self.assertEqual(self.ask("exclude_workunit", workunit=unit)["status"], "success")
        self.assertEqual(self.ask("include_workunit", name="music")["message"], "WorkUnitFile is not found.")
        included = self.ask("include_workunit", name="Music")
        self.assertEqual(included["status"], "success", included)
        self.assertEqual(self.find("WorkUnit", "Music"), included["data"])
        self.assertEqual(self.ask("save_project_all")["status"], "success")

        made = self.ask("create_workunit", name="WU1", individual_material="false")
        self.assertEqual(made["status"], "success", made)
        self.assertEqual(self.find("WorkUnit", "WU1"), made["data"])
        self.assertEqual(self.ask("create_workunit", name="wu1")["message"],
                         "Already an object of the same name exists.")
        self.assertEqual(self.ask("create_workunit", name="WU2", individual_material="1")["message"],
                         "Failed to parse [individual_material].")

        self.assertEqual(self.ask("create_target_config", name="T", type="CueSheet")["message"],
                         "Specified object is not Target Config. CueSheet")

        theme = self.find("Waveform", "title_theme.wav")
        reply = self.ask("create_lipsync_file", target=theme)
        self.assertEqual((reply["status"], reply["message"]), ("error", ""))

    def test_create_project_refusals_and_overwrite(self):
        root = os.path.join(self.folder, "new")
        os.mkdir(root)
        refusals = [
            ({"overwrite": "yes"}, "Failed to parse [overwrite]."),
            ({"project_name": "a/b"}, "Cannot use [a/b] as Name."),
            ({"project_name": ".."}, "Cannot use [..] as Name."),
            ({"folder_path": os.path.join(self.folder, "missing")}, "Project root folder does not exists."),
        ]
        for changes, message in refusals:
            arguments = {"folder_path": root, "project_name": "Game"}
            arguments.update(changes)
            reply = self.ask("create_project", **arguments)
            self.assertEqual(reply["status"], "error", reply)
            self.assertTrue(reply["message"].startswith(message), (changes, reply))
        self.assertEqual(os.listdir(root), [])

        # A folder of that name without a project file is never removed.
        kept = os.path.join(root, "Game", "keep.txt")
        os.makedirs(os.path.dirname(kept))
        open(kept, "w").close()
        self.assertEqual(self.ask("create_project", folder_path=root, project_name="Game", overwrite="True")["message"],
                         "Project folder already exists.")
        self.assertTrue(os.path.exists(kept))

        reply = self.ask("create_project", folder_path=root, project_name="Fresh")
        self.assertEqual(reply["status"], "success", reply)
        project = os.path.join(root, "Fresh")
        self.assertTrue(os.path.isfile(os.path.join(project, "Fresh.ksfgproject")))
        self.assertEqual(self.ask("create_project", folder_path=root, project_name="Fresh")["message"],
                         "Project folder already exists.")
        open(os.path.join(project, "stale.txt"), "w").close()
        self.assertEqual(self.ask("create_project", folder_path=root, project_name="Fresh",
                                  overwrite="True")["status"], "success")
        self.assertFalse(os.path.exists(os.path.join(project, "stale.txt")))

        # The new project is the open one.
        self.assertEqual(self.ask("create_language_settings", name="fr", reference_folder_name="a.b")["message"],
                         "Cannot use [a.b] as Reference folder name.")
        made = self.ask("create_language_settings", name="fr", reference_folder_name="French")
        self.assertEqual(made["status"], "success", made)
        self.assertEqual(self.ask("create_language_settings", name="de", reference_folder_name="French")["message"],
                         "[French] is already used as Reference folder name.")


if __name__ == "__main__":
    support.main()
