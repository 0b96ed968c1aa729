"""The copy and move commands through the script server's socket, on a copy
of the sample project.

usage: script_copy_move_socket_test.py <QivKestoForgeC> <examples/SampleGame folder>
"""
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import script_socket_support as support  # noqa: E402


class CopyMoveOverSocketTest(support.SampleServerCase):
    prefix = "qiv_copy_move_"

    def value(self, target, field):
        return self.data("get_value", target=target, field=field)

    def test_copy_and_move_commands(self):
        bgm = self.data("find_object", type="CueSheet", name="BGM")
        title = self.data("find_object", type="Cue", name="Title")
        ambience = self.data("find_object", type="Cue", name="ForestAmbience")
        folder = self.data("create_object", parent=bgm, type="CueFolder", name="Folder")

        copy = self.data("copy_object", target=title, destination_parent=folder)
        self.assertTrue(copy)
        self.assertEqual(self.data("get_parent", target=copy, type="CueFolder"), folder)
        names = [self.value(each, "Name") for each in self.data("find_objects", type="Cue")]
        self.assertEqual(names.count(self.value(copy, "Name")), 1, names)
        ids = [self.value(each, "CueID") for each in self.data("find_objects", type="Cue")
               if self.data("get_parent", target=each, type="CueSheet") == bgm]
        self.assertEqual(len(set(ids)), len(ids), ids)

        self.assertEqual(self.error("copy_object", target=title, destination_parent=bgm),
                         "Already an object of the same name exists.")

        self.data("move_object", target=ambience, destination_object=title)
        children = self.data("get_child_objects", parent=bgm, type="Cue")
        self.assertLess(children.index(ambience), children.index(title))

        reverb = self.data("find_objects", type="DspFxReverb")[0]
        self.assertEqual(self.error("move_object", target=reverb, destination_parent=title),
                         "Failed to parse [destination_parent].\nSpecified object is not Bus.")

        # Title's region would need its material copied into the Voices work
        # unit; nobody can answer that question here.
        hero_lines = self.data("find_object", type="CueSheet", name="HeroLines")
        self.assertEqual(self.error("move_object", target=title, destination_parent=hero_lines),
                         "Failed to move the object. Its materials are registered in the material file of the "
                         "project, the destination's in that of work unit \"Voices\": it is not moved with this "
                         "command, since copying the material files over needs an answer.")
        self.assertEqual(self.data("get_parent", target=title, type="CueSheet"), bgm)

        self.data("save_project_all")
        output = self.finish()
        self.assertIn("Can't find the material file in the work unit", output)

        self.start()
        self.assertTrue(self.data("find_object", type="Cue", name=self.value_name_after_reload()))
        output = self.finish()
        self.assertNotIn("[ReLink]", output)

    def test_objects_moved_into_another_work_unit_are_there_once_after_reopening(self):
        forest_se = self.find("CueSheet", "ForestSE")
        copy = self.data("duplicate_object", target=self.find("Cue", "TitleMemory"))
        copy_name = self.value(copy, "Name")
        self.data("save_project_all")
        self.data("move_object", target=copy, destination_parent=forest_se)
        self.data("move_object", target=self.find("Cue", "TitleMemory"), destination_parent=forest_se)
        self.data("save_project_all")
        forest_sheets = self.data("get_parent", target=forest_se, type="CueSheetFolder")
        self.data("move_object", target=self.find("CueSheet", "BGM"), destination_parent=forest_sheets)
        self.data("save_project_all")
        self.finish()

        self.start()
        for type_name, name in (("CueSheet", "BGM"), ("Cue", "TitleMemory"), ("Cue", copy_name)):
            with self.subTest(name=name):
                found = [each for each in self.data("find_objects", type=type_name)
                         if self.value(each, "Name") == name]
                self.assertEqual(len(found), 1, name)
                unit = self.data("get_parent", target=found[0], type="WorkUnit")
                self.assertEqual(self.value(unit, "Name"), "Forest")

    def test_a_material_moved_to_another_folder_is_linked_there_and_builds(self):
        stone = self.find("Waveform", "footstep_stone.wav")
        self.data("move_object", target=stone, destination_parent=self.find("WaveformSubFolder", "Music"))
        self.data("save_project_all")
        self.finish()
        forest = os.path.join(self.project, "WorkUnits", "Levels", "Forest", "Forest.ksfgunit")
        with open(forest, encoding="utf-8") as unit:
            text = unit.read()
        self.assertIn("/MaterialRootFolder/Music/footstep_stone.wav\"", text)
        self.assertNotIn("/MaterialRootFolder/SE/footstep_stone.wav", text)

        build = self.build()
        output = build.stdout.decode("utf-8", "replace")
        self.assertEqual(build.returncode, 0, output)
        self.assertNotIn("[ReLink]", output)

    def test_a_level_sound_folder_stays_in_its_material_file_and_follows_a_rename_while_excluded(self):
        voices = self.data("get_material_rootfolder", workunit=self.find("WorkUnit", "Voices"))
        message = self.error("move_object", target=self.find("WaveformSubFolder", "SE"), destination_parent=voices)
        self.assertIn("from the project's material file \"SampleGame.materialinfo\" into the material file "
                      "\"WorkUnits/Voices/Voices.materialinfo\" of work unit \"Voices\"", message)
        self.data("exclude_workunit", workunit=self.find("WorkUnit", "Forest"))
        self.data("set_value", target=self.find("WaveformSubFolder", "SE"), field="Name", value="Steps")
        self.data("save_project_all")
        self.finish()
        forest = os.path.join(self.project, "WorkUnits", "Levels", "Forest", "Forest.ksfgunit")
        with open(forest, encoding="utf-8") as unit:
            self.assertIn("/MaterialRootFolder/Steps/footstep_grass.wav\"", unit.read())
        build = self.build()
        output = build.stdout.decode("utf-8", "replace")
        self.assertEqual(build.returncode, 0, output)
        self.assertNotIn("[ReLink]", output)

    def build(self):
        return subprocess.run(
            [support.server.PROGRAM, os.path.join(self.project, "SampleGame.ksfgproject"), "-workunitall",
             "-target", "PC", "-kcbinfoxml", "-outdir", os.path.join(self.folder, "out")],
            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=support.server.TIMEOUT,
            env=dict(os.environ, HOME=self.folder, XDG_DATA_HOME=os.path.join(self.folder, "data"),
                     XDG_CONFIG_HOME=os.path.join(self.folder, "config"), QT_QPA_PLATFORM="offscreen"))

    def test_a_work_unit_or_its_folder_refused_says_why(self):
        music = self.find("WorkUnit", "Music")
        levels = self.find("WorkUnitSubFolder", "Levels")
        units = self.data("get_parent", target=music, type="WorkUnitFolder")
        cases = [
            ("delete_object", {"target": music},
             "Failed to delete the object. Work unit \"Music\" is in edit status: it is not deleted with this "
             "command; exclude it with [exclude_workunit] first."),
            ("delete_object", {"target": levels},
             "Failed to delete the object. Failed to delete Work Unit Folder \"Levels\". Contains work units in "
             "edit status."),
            ("delete_object", {"target": units},
             "Failed to delete the object. \"WorkUnits\" is the project's folder of work units: it is never "
             "deleted."),
            ("move_object", {"target": music, "destination_parent": levels},
             "Failed to move the object. Work unit \"Music\" is in edit status: it is not moved with this "
             "command; exclude it with [exclude_workunit] first."),
            ("move_object", {"target": levels, "destination_parent": units},
             "Failed to move the object. Movements involving work units that are being edited are not allowed. "
             "path:\"/WorkUnits/Levels\""),
        ]
        for function, arguments, message in cases:
            with self.subTest(function=function, arguments=arguments):
                self.assertEqual(self.error(function, **arguments), message)

    def value_name_after_reload(self):
        folder = self.data("find_object", type="CueFolder", name="Folder")
        cues = self.data("get_child_objects", parent=folder, type="Cue")
        self.assertEqual(len(cues), 1)
        return self.value(cues[0], "Name")


if __name__ == "__main__":
    support.main()
