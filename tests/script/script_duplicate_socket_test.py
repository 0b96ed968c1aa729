"""The duplicate command through the script server's socket, on a copy of the
sample project.

usage: script_duplicate_socket_test.py <QivKestoForgeC> <examples/SampleGame folder>
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import script_socket_support as support  # noqa: E402


class DuplicateOverSocketTest(support.SampleServerCase):
    prefix = "qiv_duplicate_"

    def value(self, target, field):
        return self.data("get_value", target=target, field=field)

    def test_duplicate_object(self):
        bgm = self.data("find_object", type="CueSheet", name="BGM")
        title = self.data("find_object", type="Cue", name="Title")
        ambience = self.data("find_object", type="Cue", name="ForestAmbience")
        self.data("create_cuelink", target=title, cue=ambience)

        copy = self.data("duplicate_object", target=title)
        self.assertTrue(copy)
        self.assertNotEqual(copy, title)
        self.assertEqual(self.data("get_parent", target=copy, type="CueSheet"), bgm)
        names = [self.value(each, "Name") for each in self.data("find_objects", type="Cue")]
        self.assertEqual(names.count(self.value(copy, "Name")), 1, names)
        links = self.data("find_objects", type="CueSynthLink")
        self.assertEqual(len(links), 2, links)
        owners = sorted(self.data("get_parent", target=each, type="Cue") for each in links)
        self.assertEqual(owners, sorted([title, copy]))
        for each in links:
            self.assertEqual(self.value(each, "LinkCueSynth"), ambience)

        waveform = self.data("find_objects", type="Waveform")[0]
        reply = self.call("duplicate_object", target=waveform)
        self.assertEqual(reply["status"], "error", reply)
        self.assertEqual(reply["message"], "Failed to duplicate the object.")

        self.data("save_project_all")
        output = self.finish()
        self.assertIn("Copy Error. Object is not support copy operation.", output)


if __name__ == "__main__":
    support.main()
