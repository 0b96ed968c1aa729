"""The duplicate command through the script server's socket, on a copy of the
sample project.

usage: script_duplicate_socket_test.py <QivKestoForgeC> <examples/SampleGame folder>
"""
import json
import os
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "app"))
import script_server_test as server  # noqa: E402


class DuplicateOverSocketTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="qiv_duplicate_")
        self.addCleanup(shutil.rmtree, self.folder, True)
        shutil.copytree(server.SAMPLE, os.path.join(self.folder, "SampleGame"))
        port = server.free_port()
        self.run_ = server.ServerRun(self.folder, "127.0.0.1", str(port))
        self.addCleanup(lambda run=self.run_: run.process.poll() is None and run.process.kill())
        self.client = self.run_.connect(port)

    def call(self, function, **arguments):
        body = json.dumps({"request": {"module": "m", "function": function, "arguments": arguments}})
        self.client.sendall(server.frame(body.encode()))
        return json.loads(server.receive_reply(self.client))["response"]

    def data(self, function, **arguments):
        reply = self.call(function, **arguments)
        self.assertEqual(reply["status"], "success", reply)
        return reply.get("data")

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
        self.client.close()
        code, output = self.run_.finish(b"-serverexit\n")
        self.assertEqual(code, 0, output)
        self.assertIn("Copy Error. Object is not support copy operation.", output)


if __name__ == "__main__":
    server.PROGRAM, server.SAMPLE = sys.argv[1], sys.argv[2]
    unittest.main(argv=[sys.argv[0]], verbosity=2)
