"""Tree-query and value commands of the script server, on a copy of the
sample project, driven over the socket as a user's script would.

usage: script_api_acceptance_test.py <QivKestoForgeC> <examples/SampleGame folder>
"""
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import script_socket_support as support  # noqa: E402


class ScriptApiAcceptanceTest(support.SampleServerCase):
    prefix = "qiv_script_api_"

    def setUp(self):
        # The sample's user, whose settings choose the PC target: the key code
        # of a cue sheet can be edited only for a platform target.
        os.environ["USER"] = "sample"
        super().setUp()

    def names(self, ids):
        return [self.data("get_value", target=each, field="Name") for each in ids]

    def test_tree_queries(self):
        self.assertTrue(self.data("get_root"))
        bgm = self.data("find_object", type="CueSheet", name="BGM")
        self.assertTrue(bgm)
        self.assertEqual(self.data("find_object", type="CueSheet", name="bgm"), "")
        cues = self.names(self.data("find_objects", type="Cue"))
        self.assertEqual(sorted(cues), ["Footstep", "ForestAmbience", "Hello", "Limited", "LimitedFirst", "Solo",
                                        "Title", "TitleLoop", "TitleMemory", "TitlePcm"])
        self.assertLess(cues.index("Title"), cues.index("ForestAmbience"))
        self.assertEqual(self.error("find_objects"), "Specified type [] is not currently available.")

        title = self.data("find_object", type="Cue", name="Title")
        self.assertEqual(self.data("get_parent", target=title, type="Cue"), "")
        self.assertEqual(self.data("get_parent", target=title, type="CueSheet"), bgm)
        path = self.data("get_object_path", target=title)
        self.assertEqual(self.data("get_object_from_path", object_path=path), title)
        self.assertEqual(self.data("get_type_name", target=title), "Cue")

        self.assertTrue(self.data("get_workunit", name="Music"))
        self.assertEqual(self.data("get_workunit", name="music"), "")
        voices = self.data("get_workunit", name="Voices")
        info = self.data("get_materialinfo", workunit=voices)
        self.assertTrue(info)
        self.assertNotEqual(info, self.data("get_project_materialinfo"))

        self.data("select_object", target=title)
        self.assertEqual(self.data("get_selected_objects", type="Cue"), [title])

    def test_values_and_refusals(self):
        title = self.data("find_object", type="Cue", name="Title")
        self.data("set_value", target=title, field_name="Volume", value="0.5")
        self.assertEqual(self.data("get_value", target=title, field="Volume"), "0.5")
        # Applied in key order: the duplicate CueID refuses before Volume.
        self.assertEqual(self.error("set_values", target=title,
                                    field_name_and_values={"Volume": "0.25", "CueID": "2"}),
                         "Failed to set a value. CueID")
        self.assertEqual(self.data("get_value", target=title, field="Volume"), "0.5")
        both = self.call("get_values", target=title, field_names=["Name", "Volume", "Name"])
        self.assertEqual(both["status"], "success", both)
        self.assertEqual(both["data"]["Name"], "Title")

        region = self.data("find_object", type="Waveform", name="hero_hello.wav")
        self.assertTrue(self.data("get_actual_value", target=region, field_name="StreamType"))

        refusals = [("CueID", "2"), ("Volume", "9")]
        for field, value in refusals:
            self.assertEqual(self.error("set_value", target=title, field=field, value=value),
                             "Failed to set a value.")
        # A name refused says why.
        self.assertEqual(self.error("set_value", target=title, field="Name", value="x" * 129),
                         "Failed to set a value. Invalid input value. Over 128 characters.\"%s\"" % ("x" * 129))
        bgm = self.data("find_object", type="CueSheet", name="BGM")
        key = "987654321"
        for reply in (self.call("set_value", target=bgm, field="KeyCode", value=key),
                      self.call("get_value", target=bgm, field="KeyCode"),
                      self.call("set_value", target=bgm, field="KeyCode", value=key + "0")):
            self.assertNotIn(key, json.dumps(reply))
        self.assertEqual(self.data("get_value", target=bgm, field="KeyCode"), "********")

        output = self.finish()
        self.assertIn("Invalid input value. Over 128 characters.", output)
        self.assertIn("Cannot specify a CueID(2) already being used.", output)
        self.assertIn('ERR#Value Range is over. "Title"', output)
        self.assertNotIn(key, output)


if __name__ == "__main__":
    support.main()
