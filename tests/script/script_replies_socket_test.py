"""Replies of the script server that a script acts on, on a copy of the sample
project, driven over the socket as a user's script would: refusals that name
what is wrong, numbers that never wrap, the material information that a work
unit uses, and ids that keep naming their objects.

usage: script_replies_socket_test.py <QivKestoForgeC> <examples/SampleGame folder>
"""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import script_socket_support as support  # noqa: E402


class ScriptRepliesTest(support.SampleServerCase):
    prefix = "qiv_script_replies_"

    def setUp(self):
        # The sample's user, whose settings choose the PC target: a platform
        # target, for which a cue sheet's key code can be edited.
        os.environ["USER"] = "sample"
        super().setUp()

    def reference_taven(self, unit):
        """A new reference TAVEN in the work unit's own reference folder."""
        folder = [each for each in self.data("find_objects", type="ReferenceTavenFolder")
                  if self.data("get_object_path", target=each).startswith("/WorkUnits/" + unit + "/")][0]
        controls = self.data("find_objects", type="TavenControlFolder")[0]
        control = self.data("create_object", parent=controls, type="TavenControl", name="Wind")
        return self.data("create_taven", parent=folder, taven_control=control, name="Shared")

    def test_refusals_name_what_is_wrong(self):
        bgm = self.find("CueSheet", "BGM")
        self.data("create_busmap_for_cue", name="Stage")
        shared = self.reference_taven("Music")
        hello = self.find("Cue", "Hello")
        cases = [
            ("create_beatsynctrack", {"parent": "nothing"}, "Parent object is not found."),
            ("create_beatsynctrack", {"parent": bgm}, "Parent object is not Cue."),
            # No game listens at that address (a free one, so that no other
            # test's game is reached).
            ("start_ingame_preview", {"ip_address": "127.0.0.5"}, "Failed to start the in-game preview."),
            # A renamed new bus map could not be found again by its name.
            ("create_busmap_for_cue", {"name": "Stage"}, "Already an object of the same name exists."),
            ("create_busmap_for_cue", {"name": "stage"}, "Already an object of the same name exists."),
            ("get_parent", {"target": "nothing", "type": "CueSheet"}, "Target is not found."),
            ("get_child_objects", {"parent": "nothing", "type": "Cue"}, "Parent object is not found."),
            ("get_child_object", {"parent": "nothing", "type": "Cue", "name": "Title"},
             "Parent object is not found."),
            # The next load looks for a reference TAVEN in the link's own work
            # unit only.
            ("create_tavenlink", {"parent": hello, "taven": shared},
             "Reference TAVEN [Shared] belongs to another WorkUnit and cannot be linked from this one."),
        ]
        for function, arguments, expected in cases:
            with self.subTest(function=function, arguments=arguments):
                self.assertEqual(self.error(function, **arguments), expected)
        self.assertEqual(self.data("get_child_objects", parent=hello, type="TavenLink"), [])
        self.assertEqual(len([each for each in self.data("find_objects", type="BusMap")
                              if self.data("get_value", target=each, field="Name") == "Stage"]), 1)

    def test_negative_numbers_never_wrap(self):
        sheet = self.find("CueSheet", "HeroLines")
        self.data("set_value", target=sheet, field="EncryptionKeyType", value="StandardKey")
        self.assertEqual(self.data("get_value", target=sheet, field="EncryptionKeyType"), "StandardKey")
        for field in ("KeyCode", "StartCueId"):
            reply = self.call("set_value", target=sheet, field=field, value="-1")
            if reply["status"] == "error":
                self.assertTrue(reply["message"], reply)
        self.assertEqual(self.data("get_value", target=sheet, field="StartCueId"), "0")
        self.data("save_workunit", workunit=self.data("get_workunit", name="Voices"))
        with open(os.path.join(self.project, "WorkUnits", "Voices", "Voices.ksfgunit"), encoding="utf-8") as unit:
            saved = unit.read()
        line = [each for each in saved.splitlines() if 'SelkaName="HeroLines"' in each][0]
        self.assertIn('EncryptionKeyType="StandardKey"', line)
        self.assertIsNone(re.search(r'KeyCode="[1-9]', line), line)
        self.assertNotIn("18446744073709551615", saved)
        self.assertNotIn("4294967295", saved)

    def test_work_units_without_own_materials_use_the_project_s(self):
        project_info = self.data("get_project_materialinfo")
        project_root = self.data("get_project_material_rootfolder")
        plain = self.data("create_workunit", name="Plain", individual_material="false")
        for unit in (self.data("get_workunit", name="Music"), self.data("get_workunit", name="Forest"), plain):
            self.assertEqual(self.data("get_value", target=unit, field="UsedMaterialFlag"), "False")
            self.assertEqual(self.data("get_materialinfo", workunit=unit), project_info)
            self.assertEqual(self.data("get_material_rootfolder", workunit=unit), project_root)
        # A work unit with its own materials keeps answering its own file.
        voices = self.data("get_workunit", name="Voices")
        self.assertNotEqual(self.data("get_materialinfo", workunit=voices), project_info)

    def test_ids_name_the_objects_of_a_reopened_project(self):
        bgm = self.find("CueSheet", "BGM")
        path = self.data("get_object_path", target=bgm)
        self.data("open_project", file_path=os.path.join(self.project, "SampleGame.ksfgproject"))
        self.data("include_workunit", name="Music")
        self.assertEqual(self.find("CueSheet", "BGM"), bgm)
        self.assertEqual(self.data("get_object_path", target=bgm), path)
        self.assertEqual(self.data("get_type_name", target=bgm), "CueSheet")
        self.assertEqual(self.data("get_value", target=bgm, field="Name"), "BGM")
        made = self.data("create_object", parent=bgm, type="Cue", name="Fresh")
        self.assertIn(made, self.data("get_child_objects", parent=bgm, type="Cue"))
        self.assertEqual(self.data("get_child_object", parent=bgm, type="Cue", name="Fresh"), made)
        self.assertEqual(self.data("get_parent", target=made, type="CueSheet"), bgm)
        self.data("delete_object", target=made)
        self.assertEqual(self.error("get_object_path", target=made), "Target is not found.")
        self.assertEqual(self.error("get_parent", target=made, type="CueSheet"), "Target is not found.")


if __name__ == "__main__":
    support.main()
