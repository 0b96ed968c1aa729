"""The copy and move commands through the script server's socket, on a copy
of the sample project.

usage: script_copy_move_socket_test.py <QivKestoForgeC> <examples/SampleGame folder>
"""
import json
import os
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "app"))
import script_server_test as server  # noqa: E402


class CopyMoveOverSocketTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="qiv_copy_move_")
        self.addCleanup(shutil.rmtree, self.folder, True)
        shutil.copytree(server.SAMPLE, os.path.join(self.folder, "SampleGame"))
        self.start()

    def start(self):
        port = server.free_port()
        self.run_ = server.ServerRun(self.folder, "127.0.0.1", str(port))
        self.addCleanup(lambda run=self.run_: run.process.poll() is None and run.process.kill())
        self.client = self.run_.connect(port)

    def finish(self):
        self.client.close()
        code, output = self.run_.finish(b"-serverexit\n")
        self.assertEqual(code, 0, output)
        return output

    def call(self, function, **arguments):
        body = json.dumps({"request": {"module": "m", "function": function, "arguments": arguments}})
        self.client.sendall(server.frame(body.encode()))
        return json.loads(server.receive_reply(self.client))["response"]

    def data(self, function, **arguments):
        reply = self.call(function, **arguments)
        self.assertEqual(reply["status"], "success", reply)
        return reply.get("data")

    def error(self, function, **arguments):
        reply = self.call(function, **arguments)
        self.assertEqual(reply["status"], "error", reply)
        return reply["message"]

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
                         "Failed to move the object.")
        self.assertEqual(self.data("get_parent", target=title, type="CueSheet"), bgm)

        self.data("save_project_all")
        output = self.finish()
        self.assertIn("Can't find the material file in the work unit", output)

        self.start()
        self.assertTrue(self.data("find_object", type="Cue", name=self.value_name_after_reload()))
        output = self.finish()
        self.assertNotIn("[ReLink]", output)

    def value_name_after_reload(self):
        folder = self.data("find_object", type="CueFolder", name="Folder")
        cues = self.data("get_child_objects", parent=folder, type="Cue")
        self.assertEqual(len(cues), 1)
        return self.value(cues[0], "Name")


if __name__ == "__main__":
    server.PROGRAM, server.SAMPLE = sys.argv[1], sys.argv[2]
    unittest.main(argv=[sys.argv[0]], verbosity=2)
