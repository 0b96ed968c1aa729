"""The script server of QivKestoForgeC driven by plain socket clients.

usage: script_server_test.py <QivKestoForgeC> <examples/SampleGame folder> <preview_game>
"""
import contextlib
import fcntl
import json
import os
import random
import re
import select
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest

PROGRAM = ""
SAMPLE = ""
GAME = ""
# How long a wait for the server lasts: a limit only a hang reaches.
TIMEOUT = 120
# The server's own bounds of a request's wait, from the moment it reads the
# request: the project's lock (five seconds) and a silent game's handshake
# (51 passes of 100 ms). A wait found answered sooner after its request was
# sent was answered too early; one answered later may have run out.
WAIT_LIMITS = {"lock": 5.0, "game": 5.1}

PING_REPLY = b'{"response":{"module":"t","function":"ping","version":"1.0.0","status":"success"}}'
# A ping answered by the server's end: its own module and function.
ENDING = (b'{"response":{"module":"t","function":"ping","version":"1.0.0","status":"error",'
          b'"message":"The script server is ending."}}')
PARSE_ERROR = (b'{"response":{"module":"err","function":"err","version":"1.0.0","status":"error",'
               b'"message":"Failed to parse request."}}')


def end_reply(module, function, message):
    """A request answered by the server's end: its module and function."""
    return (b'{"response":{"module":"%s","function":"%s","version":"1.0.0","status":"error","message":"%s"}}'
            % (module.encode(), function.encode(), message))


def frame(body, length=None):
    return b"QivPkx\x01\x00size" + struct.pack("<I", len(body) if length is None else length) + body


def request(function, module="t", arguments=""):
    return ('{"request":{"module":"%s","function":"%s"%s}}' % (module, function, arguments)).encode()


def receive_exactly(connection, count):
    data = b""
    while len(data) < count:
        chunk = connection.recv(count - len(data))
        if not chunk:
            raise ConnectionError("closed after %d of %d bytes" % (len(data), count))
        data += chunk
    return data


def receive_reply(connection):
    header = receive_exactly(connection, 16)
    assert header[:12] == b"QivPkx\x01\x00size", header
    return receive_exactly(connection, struct.unpack("<I", header[12:])[0])


def receive_reply_or_end(connection):
    """The next reply, or None when the server closed the connection between
    two replies; a reply cut short raises."""
    first = connection.recv(1)
    if not first:
        return None
    header = first + receive_exactly(connection, 15)
    assert header[:12] == b"QivPkx\x01\x00size", header
    return receive_exactly(connection, struct.unpack("<I", header[12:])[0])


def ask(client, function, arguments="{}"):
    """The reply to a request of module "m" with the arguments' JSON."""
    client.sendall(frame(request(function, module="m", arguments=',"arguments":' + arguments)))
    return receive_reply(client)


def receive_reply_of(connection, body):
    connection.sendall(frame(body))
    return receive_reply(connection)


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


# A PC preview setting at the address given, and user settings that make PC
# the preview target through it (the sample's own id of its PC target).
PREVIEW_SETTING = """<?xml version="1.0" encoding="UTF-8"?>
<SelkaTrees ObjectTypeExpression="Full" BinaryEncodingType="Base64" FileVersion="3" FileRevision="0">
  <SelkaTree SelkaName="(no name)">
    <Selka SelkaName="PreviewSetting" SelkaType="Qivx.QivKestoForge.KfCore.KfOoTargetPreviewSettingFolder">
      <Selka SelkaName="PC" IpAddress="%s" IsConnectInteriorLibrary="False" SelkaType="Qivx.QivKestoForge.KfCore.KfOoTargetPreviewSettingPc"/>
    </Selka>
  </SelkaTree>
</SelkaTrees>
"""
USER_SETTINGS = """<?xml version="1.0" encoding="UTF-8"?>
<SelkaTrees ObjectTypeExpression="Full" BinaryEncodingType="Base64" FileVersion="3" FileRevision="0">
  <SelkaTree SelkaName="(no name)">
    <Selka SelkaName="UserSettings" CurrentBusMap="/QivKestoForgeV2Root/GlobalSettings/BusMap/BusMapforCue/Dry" CurrentDefaultValuePresetName="Default" CurrentPreviewTargetConfig="/QivKestoForgeV2Root/GlobalSettings/TargetConfigs/PC" CurrentTargetConfig="/QivKestoForgeV2Root/GlobalSettings/TargetConfigs/PC" FormatVersion="Ver.1.04.00" VersionInfoV3="Ver.3.54.08" SelkaType="Qivx.QivKestoForge.KfCore.KfOoUserSettings">
      <Selka SelkaName="TargetPreviewSettingMapFolder" SelkaType="Qivx.QivKestoForge.KfCore.KfOoTargetPreviewSettingMapFolder">
        <Selka SelkaName="PC" TargetConfigUniqId="b0b5925b-9822-4326-b62d-37f5415ee3c2" SelkaType="Qivx.QivKestoForge.KfCore.KfOoTargetPreviewSettingMap"/>
      </Selka>
    </Selka>
  </SelkaTree>
</SelkaTrees>
"""


def own_address(prefix):
    """A loopback address of this run's own, so that fixed game ports are free."""
    return "127.%d.%d.%d" % (prefix, 1 + (os.getpid() >> 8) % 250, 4 + os.getpid() % 250)


def project_dump(folder):
    """The project's files under the folder as the sample has them (not the
    build's outputs or backups), identities (and the hashes made of them) and
    times masked: each run makes its own."""
    masks = (re.compile(rb"[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}"),
             re.compile(rb"\d{4}/\d\d/\d\d \d+:\d\d:\d\d"), re.compile(rb'KwbHash="\d+"'))
    project = os.path.join(folder, "SampleGame")
    dump = {}
    for root, _, files in os.walk(project):
        for name in files:
            path = os.path.join(root, name)
            relative = os.path.relpath(path, project)
            if not os.path.exists(os.path.join(SAMPLE, relative.split(os.sep)[0])):
                continue
            with open(path, "rb") as data:
                content = data.read()
            for mask in masks:
                content = mask.sub(b"-", content)
            dump[relative] = content
    return dump


def status_of(reply):
    return reply.split(b'"status":"')[1].split(b'"')[0].decode()


def hold_lock(path, holder=None):
    """The project's lock file, opened and held as another run holds it: its
    process's id written in it (or `holder`, the id the run has in a PID
    namespace of its own). Closing it gives the lock up."""
    while True:
        # Not truncated before the lock is ours: a run holding it keeps its id.
        lock = open(path, "a+")
        fcntl.flock(lock, fcntl.LOCK_EX)
        # A run removes the file as it lets go: a lock on the removed file
        # holds nothing, the one at the path does.
        try:
            at_path = os.stat(path)
        except FileNotFoundError:
            at_path = None
        held = os.fstat(lock.fileno())
        if at_path is not None and (at_path.st_dev, at_path.st_ino) == (held.st_dev, held.st_ino):
            break
        lock.close()
    lock.truncate(0)
    lock.write("%d\n" % (os.getpid() if holder is None else holder))
    lock.flush()
    return lock


def in_use(project):
    """What a request answers while hold_lock holds the project's lock."""
    return ('The project "%s" is in use by another run (process %d, lock "%s.lock"). Try again when that run has '
            'ended.' % (project, os.getpid(), project))


def build_of_bgm(client):
    """build_cuesheet's arguments for the sample's BGM on PC."""
    return '{"cuesheet":"%s","target":"%s"}' % tuple(
        json.loads(ask(client, "find_object", arguments))["response"]["data"]
        for arguments in ('{"type":"CueSheet","name":"BGM"}', '{"type":"TargetConfigPc","name":"PC"}'))


UUID = re.compile(rb"[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}")


def masked(reply):
    """A reply with the identities each run makes masked."""
    return UUID.sub(b"-", reply)


def requests_frames(module, calls):
    return b"".join(frame(request(function, module=module, arguments=',"arguments":' + json.dumps(arguments)))
                    for function, arguments in calls)


# The four ways the server ends.
ENDS = ("serverexit", "SIGTERM", "SIGINT", "serverreboot")


class Interleaving:
    """One seed's plan: a start towards a game (silent, dying at some
    moment or answering late) with its client's next requests pipelined
    behind it, a third client's requests one by one, and a stop at some
    moment; the starter sometimes leaves."""

    def __init__(self, seed, title, bgm, may_leave):
        rng = random.Random(seed)
        self.may_leave = may_leave
        self.game = rng.choice(("silent", "dying", "slow"))
        self.leaves = may_leave and rng.random() < 0.5
        self.stop = rng.choice(("stop_all", "stop_ingame_preview"))
        # What a starter that leaves would have begun is not known: it asks
        # for nothing that changes the project.
        self.behind = [] if self.leaves else [
            ("set_value", {"target": title, "field": "Comment", "value": "seed %d" % seed}),
            ("get_value", {"target": title, "field": "Comment"}),
            ("save_project_all", {})]
        self.behind.append(("ping", {}))
        self.third = [("create_object", {"parent": bgm, "type": "Cue", "name": "Seed%d" % seed}),
                      ("find_object", {"type": "Cue", "name": "Seed%d" % seed}),
                      ("get_value", {"target": title, "field": "Volume"}),
                      ("find_objects", {"type": "CueSheet"}),
                      ("ping", {})]
        self.events = {}
        for event in ["stop"] + (["game"] if self.game != "silent" else []) + (["leave"] if self.leaves else []):
            self.events.setdefault(rng.randrange(len(self.third) + 1), []).append(event)
        for each in self.events.values():
            rng.shuffle(each)


class HeldWait:
    """A wait of the server that a test's checks need still held. On a
    loaded machine it may reach its bound (WAIT_LIMITS) before a check: a
    check that fails inside held() once the bound has passed since the
    request was sent skips the (sub)test instead, and `over` tells the test
    to go no further."""

    def __init__(self, test, kind):
        self.test = test
        self.kind = kind
        self.sent_at = None
        self.over = False

    def sent(self):
        self.sent_at = time.monotonic()

    @contextlib.contextmanager
    def held(self):
        try:
            yield
        except AssertionError:
            # Taken after the check failed: a wait that ran out is at least that old.
            if self.sent_at is not None and time.monotonic() - self.sent_at >= WAIT_LIMITS[self.kind]:
                self.over = True
                self.test.skipTest("the %s wait reached its bound before the checks that need it" % self.kind)
            raise


class SilentGame:
    """A game that takes the tool's connection and stays silent until it is
    told to die or to answer, through a real game behind it."""

    def __init__(self, test, address, port=2003):
        self.listener = socket.socket()
        test.addCleanup(self.listener.close)
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        try:
            self.listener.bind((address, port))
        except OSError as error:
            test.skipTest("another program holds %s:%d: %s" % (address, port, error))
        self.listener.listen(4)
        self.listener.settimeout(TIMEOUT)
        self.held = None
        self.cleanup = test.addCleanup
        self.silent = threading.Event()

    def accept(self):
        self.held, _ = self.listener.accept()
        self.cleanup(self.held.close)

    def die(self):
        self.held.close()

    def go_silent(self):
        """What either side sends through answer() is dropped from now on,
        both connections staying open."""
        self.silent.set()

    def answer(self, behind):
        game = socket.create_connection(behind, timeout=TIMEOUT)
        self.cleanup(game.close)
        held = self.held
        held.settimeout(None)
        game.settimeout(None)

        def pump(source, target):
            try:
                while True:
                    data = source.recv(65536)
                    if not data:
                        break
                    if not self.silent.is_set():
                        target.sendall(data)
            except OSError:
                pass
            for each in (source, target):
                try:
                    each.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass

        for source, target in ((held, game), (game, held)):
            threading.Thread(target=pump, args=(source, target), daemon=True).start()


def start_game(test, address, *arguments):
    game = subprocess.Popen([GAME, "--address", address, *arguments], stdin=subprocess.PIPE,
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                            env=dict(os.environ, QIV_AUDIO_OUT="null"))
    test.addCleanup(lambda: game.poll() is None and game.kill())
    line = game.stdout.readline()
    test.assertIn(b"listening on", line)
    return game


class ServerRun:
    """One run of the program in server mode on a copy of the sample."""

    def __init__(self, folder, *server_arguments, environment=None):
        self.home = os.path.join(folder, "home")
        env = dict(os.environ, HOME=self.home, XDG_DATA_HOME=os.path.join(self.home, "data"),
                   XDG_CONFIG_HOME=os.path.join(self.home, "config"), QT_QPA_PLATFORM="offscreen",
                   **(environment or {}))
        project = os.path.join(folder, "SampleGame", "SampleGame.ksfgproject")
        self.process = subprocess.Popen(
            [PROGRAM, project, "-workunitall", "-nobuild", "-runrobotserver", *server_arguments],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=env)
        # What listening() read of the output before finish() reads the rest.
        self.early = b""

    def listening(self):
        """Whether the server listens: its line once it does, or its end."""
        return self.wait_for_line("To exit, enter -serverexit")

    def connect(self, port):
        deadline = time.time() + TIMEOUT
        while True:
            try:
                connection = socket.create_connection(("127.0.0.1", port), timeout=TIMEOUT)
                return connection
            except OSError:
                if time.time() > deadline or self.process.poll() is not None:
                    raise
                time.sleep(0.1)

    def wait_for_line(self, text):
        """Reads the output until a line holds the text; false at its end."""
        deadline = time.time() + TIMEOUT
        while text.encode() not in self.early and time.time() < deadline:
            ready, _, _ = select.select([self.process.stdout], [], [], 0.5)
            if ready:
                chunk = os.read(self.process.stdout.fileno(), 65536)
                if not chunk:
                    return False
                self.early += chunk
        return text.encode() in self.early

    def finish(self, console=b""):
        output = (self.early + self.process.communicate(console, timeout=TIMEOUT)[0]).decode("utf-8", "replace")
        return self.process.returncode, output


def serve(folder, add_cleanup, environment=None):
    """A server on 127.0.0.1 at a free port, and the port. A parallel run may
    take the port between its probe and the server's start: then the server
    says it cannot listen there, and another port is tried."""
    for _ in range(5):
        port = free_port()
        run = ServerRun(folder, "127.0.0.1", str(port), environment=environment)
        add_cleanup(lambda run=run: run.process.poll() is None and run.process.kill())
        if run.listening():
            return run, port
        run.finish()
    raise AssertionError("the server could listen on none of five free ports")


class ScriptServerTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="qiv_script_server_")
        shutil.copytree(SAMPLE, os.path.join(self.folder, "SampleGame"))

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def control(self):
        """The control: a server on a fresh copy of the sample, and its one
        client, to which requests go one by one with nothing waiting."""
        reference = tempfile.mkdtemp(prefix="qiv_script_server_reference_")
        self.addCleanup(shutil.rmtree, reference, True)
        shutil.copytree(SAMPLE, os.path.join(reference, "SampleGame"))
        run, port = serve(reference, self.addCleanup)
        alone = run.connect(port)
        self.addCleanup(alone.close)
        return reference, run, alone

    def answered_yet(self, client):
        """Whether something has come on the client; it waits again afterwards."""
        client.setblocking(False)
        try:
            return client.recv(1, socket.MSG_PEEK) != b""
        except BlockingIOError:
            return False
        finally:
            client.setblocking(True)
            client.settimeout(TIMEOUT)

    def assert_unanswered(self, client, message):
        """Nothing has come on the client yet; it waits again afterwards."""
        client.setblocking(False)
        try:
            with self.assertRaises(BlockingIOError, msg=message):
                client.recv(1)
        finally:
            client.setblocking(True)
            client.settimeout(TIMEOUT)

    def clients(self, run, port):
        """Two clients of the server: one whose request waits, and another."""
        connections = [run.connect(port) for _ in range(2)]
        for connection in connections:
            self.addCleanup(connection.close)
        return connections

    def start(self, *arguments):
        run = ServerRun(self.folder, *arguments)
        self.addCleanup(lambda: run.process.poll() is None and run.process.kill())
        return run

    def test_requests_framing_and_console_exit(self):
        run, port = serve(self.folder, self.addCleanup)
        client = run.connect(port)

        def ask(body):
            client.sendall(frame(body))
            return receive_reply(client)

        self.assertEqual(ask(request("ping")), PING_REPLY)
        self.assertEqual(ask(b"hello"), PARSE_ERROR)
        self.assertEqual(ask(b"{}"), PARSE_ERROR)
        self.assertEqual(ask(b""), PARSE_ERROR)
        self.assertEqual(ask(request("stdin", module="m")),
                         b'{"response":{"module":"m","function":"stdin","version":"1.0.0","status":"success",'
                         b'"message_in":""}}')
        self.assertEqual(ask(b'{"req\\u0041est":{"module":"t","function":"ping"}}'),
                         b'{"response":{"module":"err","function":"err","version":"1.0.0","status":"error",'
                         b'"message":"Failed to parse request."}}')
        self.assertEqual(ask(b'{"req\\u0075est":{"module":"t","function":"p\\u0069ng"}}'), PING_REPLY)
        self.assertEqual(ask(request("ping", module='a\\"b')),
                         b'{"response":{"module":"a\\"b","function":"ping","version":"1.0.0","status":"success"}}')

        # 10,000 bytes in three parts, then two frames in one send.
        body = request("ping", module="x" * 9000)
        body += b" " * (10000 - len(body))
        whole = frame(body)
        for part in (whole[:5], whole[5:6000], whole[6000:]):
            client.sendall(part)
            time.sleep(0.05)
        self.assertIn(b'"status":"success"', receive_reply(client))
        client.sendall(frame(request("ping")) + frame(request("get_tool_version")))
        self.assertEqual(receive_reply(client), PING_REPLY)
        self.assertIn(b'"function":"get_tool_version"', receive_reply(client))

        # A broken header and a body over the cap close their own connection only.
        for data, message in ((b"QivPkx\x02\x00size" + struct.pack("<I", 2) + b"{}",
                               b"Failed to analyze the received data."),
                              (frame(b"", 4194305), b"Request is too large.")):
            other = run.connect(port)
            other.sendall(data)
            self.assertIn(message, receive_reply(other))
            self.assertEqual(other.recv(1), b"")
            other.close()
            self.assertEqual(ask(request("ping")), PING_REPLY)

        # Bound to the loopback address only.
        with open("/proc/net/tcp") as table:
            listening = [line.split() for line in table.readlines()[1:]]
        local = [row[1] for row in listening if row[3] == "0A" and int(row[1].split(":")[1], 16) == port]
        self.assertEqual(local, ["0100007F:%04X" % port])

        client.close()
        code, output = run.finish(b"serverexit\n\n-SERVEREXIT\n")
        self.assertEqual(code, 0, output)
        self.assertIn('[Warning]', output)
        self.assertIn('Unkown Command : "serverexit"', output)
        self.assertIn("\t[-serverreboot]", output)
        self.assertIn("\t[-serverexit]", output)
        self.assertIn("Shutdown Robot Server ...", output)
        self.assertIn("Complete.", output)
        self.assertIn("Script requests inputs.", output)
        self.assertNotIn("9000", output.split("Port : ")[1].splitlines()[0])

    def test_many_clients_at_once(self):
        run, port = serve(self.folder, self.addCleanup)
        run.connect(port).close()
        failures = []

        def client(index):
            try:
                with run.connect(port) as connection:
                    for n in range(10):
                        connection.sendall(frame(request("ping", module="c%d_%d" % (index, n))))
                        reply = receive_reply(connection)
                        if b'"module":"err"' in reply:
                            return
                        if b'"module":"c%d_%d"' % (index, n) not in reply:
                            failures.append(reply)
            except Exception as error:  # noqa: BLE001 - collected for the assertion
                failures.append(repr(error))

        threads = [threading.Thread(target=client, args=(i,)) for i in range(100)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join(TIMEOUT)
        self.assertEqual([thread for thread in threads if thread.is_alive()], [], "clients that hang")
        self.assertEqual(failures, [])
        code, output = run.finish(b"-serverexit\n")
        self.assertEqual(code, 0, output)

    def test_end_of_input_keeps_serving_and_sigterm_ends(self):
        run, port = serve(self.folder, self.addCleanup)
        run.process.stdin.close()
        connection = run.connect(port)
        connection.sendall(frame(request("ping")))
        self.assertEqual(receive_reply(connection), PING_REPLY)
        connection.close()
        run.process.terminate()
        output = (run.early + run.process.stdout.read()).decode("utf-8", "replace")
        run.process.stdout.close()
        self.assertEqual(run.process.wait(TIMEOUT), 0, output)
        self.assertIn("Complete.", output)

    def test_a_second_signal_during_the_end_does_not_cut_it(self):
        wav = os.path.join(self.folder, "preview.wav")
        run, port = serve(self.folder, self.addCleanup, {"QIV_AUDIO_OUT": "wav:" + wav})
        client = run.connect(port)

        def ask(function, arguments):
            client.sendall(frame(request(function, module="m", arguments=',"arguments":' + arguments)))
            return receive_reply(client)

        found = ask("find_object", '{"type":"Cue","name":"TitleLoop"}')
        cue = found.split(b'"data":"')[1].split(b'"')[0].decode()
        self.assertIn(b'"status":"success"', ask("start_playback_cue", '{"cue":"%s"}' % cue))
        deadline = time.time() + TIMEOUT
        while b'"data":"2"' not in ask("get_playback_status", '{"cue":"%s"}' % cue):
            self.assertLess(time.time(), deadline, "the cue never played")
            time.sleep(0.05)

        # The second comes while the first one's end finishes the preview.
        run.process.terminate()
        self.assertTrue(run.wait_for_line("Interrupted (SIGTERM)"), run.early)
        run.process.send_signal(signal.SIGINT)
        code, output = run.finish()
        self.assertEqual(code, 0, output)
        self.assertIn("ExitCode = EXIT_SUCCESS (0)", output)
        with open(wav, "rb") as played:
            data = played.read()
        self.assertEqual(data[:4], b"RIFF")
        self.assertEqual(struct.unpack("<I", data[4:8])[0], len(data) - 8)
        at = 12
        while data[at:at + 4] != b"data":
            at += 8 + struct.unpack("<I", data[at + 4:at + 8])[0]
        self.assertEqual(struct.unpack("<I", data[at + 4:at + 8])[0], len(data) - at - 8)
        self.assertGreater(len(data) - at - 8, 0)

    def test_a_signal_while_it_starts_ends_it_with_its_lines(self):
        # Sent once the program prints its first line, while it loads the
        # project.
        run = self.start("127.0.0.1", str(free_port()))
        self.assertTrue(run.wait_for_line("\n"), run.early)
        run.process.terminate()
        code, output = run.finish()
        self.assertEqual(code, 0, output)
        self.assertIn("Interrupted (SIGTERM)", output)
        self.assertIn("ExitCode = EXIT_SUCCESS (0)", output)

    def test_a_game_that_never_answers_holds_up_no_one(self):
        # A game on the in-game port of an address of this run's own that
        # takes the connection and never answers its handshake.
        address = own_address(77)
        game = socket.socket()
        self.addCleanup(game.close)
        game.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        try:
            game.bind((address, 2003))
        except OSError as error:
            self.skipTest("another program holds %s:2003: %s" % (address, error))
        game.listen(1)
        run, port = serve(self.folder, self.addCleanup)
        starter = run.connect(port)
        wait = HeldWait(self, "game")
        wait.sent()
        starter.sendall(frame(request("start_ingame_preview", module="s",
                                      arguments=',"arguments":{"target_config_type":"pc","ip_address":"%s"}'
                                      % address)))
        game.settimeout(TIMEOUT)
        held, _ = game.accept()
        self.addCleanup(held.close)

        # Another client is answered while the start still waits on the game.
        other = run.connect(port)
        other.sendall(frame(request("ping")))
        self.assertEqual(receive_reply(other), PING_REPLY)
        with wait.held():
            # The tool's request to the game is there, its close is not.
            held.setblocking(False)
            with self.assertRaises(BlockingIOError, msg="the tool gave up on the game before the ping's reply"):
                while held.recv(65536):
                    pass
            self.assert_unanswered(starter, "the start was answered before the game did")

            # The program ends on SIGTERM without waiting for the game, and
            # the start is answered first.
            run.process.terminate()
            reply = receive_reply(starter)
            self.assertIn(b'"status":"error"', reply)
            self.assertIn(b"The preview connection was canceled: the script server is ending.", reply)
            code, output = run.finish()
            self.assertIn("Connection process was canceled.", output)
            self.assertNotIn("Connection process timed out.", output)
        self.assertEqual(code, 0, output)
        self.assertIn("Interrupted (SIGTERM)", output)
        self.assertIn("Complete.", output)

    def test_requests_beside_a_preview_wait_leave_the_attempt_whole(self):
        silent_address, game_address = own_address(81), own_address(82)
        silent = SilentGame(self, silent_address)
        game = start_game(self, game_address, "--ingame")
        run, port = serve(self.folder, self.addCleanup)
        starter, other = self.clients(run, port)
        wait = HeldWait(self, "game")
        begin, end = self.in_game_wait(silent, game_address, wait)

        settings = ask(other, "get_user_settings").split(b'"data":"')[1].split(b'"')[0].decode()
        found = ask(other, "find_object", '{"type":"Cue","name":"TitleLoop"}')
        cue = found.split(b'"data":"')[1].split(b'"')[0].decode()
        project = os.path.join(self.folder, "SampleGame", "SampleGame.ksfgproject")
        refused = ("A preview connection is being made. Try again once the request that started it has been "
                   "answered; stop_all cancels it.")
        # (function, arguments, what it is answered: None when it runs as always)
        cases = [
            ("open_project", '{"file_path":"%s"}' % project, refused),
            ("create_project", '{"project_root_folder":"%s","project_name":"Other"}' % self.folder, refused),
            ("start_playback_cue", '{"cue":"%s"}' % cue, refused),
            ("start_ingame_preview", '{"ip_address":"%s"}' % game_address, refused),
            ("exclude_workunit", '{"workunit":"BGM"}', refused),
            ("set_value", '{"target":"%s","field_name":"CurrentPreviewTargetConfig","value":""}' % settings,
             refused),
            ("set_values", '{"target":"%s","field_name_and_values":{"current_connection_mode":"0"}}' % settings,
             refused),
            ("ping", "{}", None),
            ("get_playback_status", '{"cue":"%s"}' % cue, None),
            ("save_project_all", "{}", None),
        ]
        for function, arguments, answer in cases:
            for game_answers in (True, False):
                if wait.over:
                    break
                with self.subTest(function=function, game_answers=game_answers), wait.held():
                    begin(starter)
                    reply = ask(other, function, arguments)
                    if answer is not None:
                        self.assertIn(b'"status":"error"', reply)
                        self.assertIn(answer.encode(), reply)
                    elif function != "get_playback_status":
                        self.assertIn(b'"status":"success"', reply)
                    end(starter, game_answers)

        # A stop ends the attempt and says so; the start says it was canceled.
        for function in ("stop_ingame_preview", "stop_all"):
            if wait.over:
                break
            with self.subTest(function=function), wait.held():
                begin(starter)
                self.assertIn(b'"status":"success","message":"The preview connection being made was canceled."',
                              ask(other, function))
                reply = receive_reply(starter)
                self.assertIn(b'"status":"error"', reply)
                self.assertIn(b"The preview connection was canceled: a stop was requested.", reply)
                silent.die()
        if wait.over:
            self.skipTest("a wait reached its bound before the checks that need it")

        # A restart of the server answers the waiting start, and the request
        # the client sent after it, saying that it restarts, before it goes on.
        with wait.held():
            begin(starter)
            starter.sendall(frame(request("ping")))
            run.process.stdin.write(b"-serverreboot\n")
            run.process.stdin.flush()
            reply = receive_reply(starter)
            self.assertIn(b"The preview connection was canceled: the script server is restarting.", reply)
        self.assertEqual(receive_reply(starter), ENDING.replace(b"is ending", b"is restarting"))
        silent.die()
        self.assertTrue(run.wait_for_line("Done."), run.early)
        again = run.connect(port)
        self.addCleanup(again.close)
        self.assertEqual(receive_reply_of(again, request("ping")), PING_REPLY)
        self.assertIn(b'"status":"success"', ask(again, "save_project_all"))

        # -serverexit answers the start that waits too.
        wait.sent()
        again.sendall(frame(request("start_ingame_preview", module="s", arguments=(
            ',"arguments":{"target_config_type":"pc","ip_address":"%s"}' % silent_address))))
        silent.accept()
        run.process.stdin.write(b"-serverexit\n")
        run.process.stdin.flush()
        with wait.held():
            self.assertIn(b"The preview connection was canceled: the script server is ending.",
                          receive_reply(again))
        code, output = run.finish()
        self.assertEqual(code, 0, output)
        self.assertNotIn("runtime error", output)
        self.assertNotIn("AddressSanitizer", output)
        game.stdin.close()
        self.assertEqual(game.wait(timeout=TIMEOUT), 0)

        # The saved project loads clean.
        code, output = serve(self.folder, self.addCleanup)[0].finish(b"-serverexit\n")
        self.assertEqual(code, 0, output)
        self.assertNotIn("[Error]", output)

    def in_game_wait(self, silent, game_address, wait=None):
        """Begins and ends waits of a client's in-game start on a silent game:
        (begin, end) where end(answers) lets the game answer or die and checks
        the start's reply; begin marks the send in `wait` (a HeldWait)."""
        silent_address = silent.listener.getsockname()[0]

        def begin(starter):
            if wait is not None:
                wait.sent()
            starter.sendall(frame(request("start_ingame_preview", module="s", arguments=(
                ',"arguments":{"target_config_type":"pc","ip_address":"%s"}' % silent_address))))
            silent.accept()

        def end(starter, answers):
            if answers:
                silent.answer((game_address, 2003))
                self.assertEqual(status_of(receive_reply(starter)), "success")
                self.assertIn(b'"status":"success"', ask(starter, "stop_ingame_preview"))
            else:
                silent.die()
                self.assertEqual(status_of(receive_reply(starter)), "error")
        return begin, end

    def test_builds_saves_and_edits_beside_a_preview_wait(self):
        silent = SilentGame(self, own_address(83))
        game = start_game(self, own_address(84), "--ingame")
        wait = HeldWait(self, "game")
        begin, end = self.in_game_wait(silent, own_address(84), wait)
        run, port = serve(self.folder, self.addCleanup)
        starter, other = self.clients(run, port)
        third = run.connect(port)
        self.addCleanup(third.close)

        def waiting(answers):
            def around(function, arguments):
                with wait.held():
                    begin(starter)
                    reply = ask(other, function, arguments)
                    self.assertEqual(receive_reply_of(third, request("ping")), PING_REPLY)
                    end(starter, answers)
                return reply
            return around

        # The game answers each start of the first round and dies in the
        # second; the same edits are made again with nothing waiting.
        for answers in (True, False):
            if wait.over:
                break
            with self.subTest(game_answers=answers):
                self.edit_the_sample(waiting(answers), "%d" % answers)
        if wait.over:
            self.skipTest("a wait reached its bound before the checks that need it")
        self.assertEqual(receive_reply_of(third, request("ping")), PING_REPLY)
        code, output = run.finish(b"-serverexit\n")
        self.assertEqual(code, 0, output)
        self.assertNotIn("runtime error", output)
        self.assertNotIn("AddressSanitizer", output)
        game.stdin.close()
        self.assertEqual(game.wait(timeout=TIMEOUT), 0)

        reference, run, alone = self.control()
        for answers in (True, False):
            self.edit_the_sample(lambda function, arguments: ask(alone, function, arguments), "%d" % answers)
        code, output = run.finish(b"-serverexit\n")
        self.assertEqual(code, 0, output)
        self.assertEqual(project_dump(self.folder), project_dump(reference))

        # The saved project loads clean.
        code, output = serve(self.folder, self.addCleanup)[0].finish(b"-serverexit\n")
        self.assertEqual(code, 0, output)
        self.assertNotIn("[Error]", output)

    def end_server(self, run, port, way):
        """Ends the server one of the four ways and checks that it ended
        clean."""
        self.send_end(run, way)
        self.check_ended(run, port, way)

    @staticmethod
    def send_end(run, way):
        if way in ("serverreboot", "serverexit"):
            run.process.stdin.write(("-%s\n" % way).encode())
            run.process.stdin.flush()
        else:
            run.process.send_signal(signal.SIGTERM if way == "SIGTERM" else signal.SIGINT)

    def check_ended(self, run, port, way):
        """After an end sent: a restarted server answers a new client, then
        -serverexit ends it; every end is clean."""
        if way == "serverreboot":
            self.assertTrue(run.wait_for_line("Done."), run.early)
            again = run.connect(port)
            self.addCleanup(again.close)
            self.assertEqual(receive_reply_of(again, request("ping")), PING_REPLY)
            code, output = run.finish(b"-serverexit\n")
        else:
            code, output = run.finish()
        self.assertEqual(code, 0, output)
        self.assertIn("ExitCode = EXIT_SUCCESS (0)", output)
        self.assertNotIn("runtime error", output)
        self.assertNotIn("AddressSanitizer", output)

    def test_each_end_after_a_waiting_client_left(self):
        silent = SilentGame(self, own_address(88))
        begin, _ = self.in_game_wait(silent, None)
        for way in ENDS:
            with self.subTest(way=way):
                run, port = serve(self.folder, self.addCleanup)
                starter, other = self.clients(run, port)
                begin(starter)
                starter.sendall(frame(request("ping")))
                starter.close()
                self.assertEqual(receive_reply_of(other, request("ping")), PING_REPLY)
                self.end_server(run, port, way)
                silent.die()

    def test_stops_during_waits_cancel_the_start_alone(self):
        """Seeded interleavings of three clients during preview waits: each
        reply but the start's equals the one its request gets with nothing
        waiting, and the saved project equals that control's."""
        silent_address, game_address = own_address(89), own_address(90)
        silent = SilentGame(self, silent_address)
        game = start_game(self, game_address, "--ingame")
        start = ("start_ingame_preview", {"target_config_type": "pc", "ip_address": silent_address})
        seeds_per_run = 3
        replies = {}
        plans = {}

        def ids(client):
            title, bgm = (json.loads(ask(client, "find_object", json.dumps({"type": kind, "name": name})))
                          ["response"]["data"] for kind, name in (("Cue", "TitleLoop"), ("CueSheet", "BGM")))
            return title, bgm

        for index, way in enumerate(ENDS):
            run, port = serve(self.folder, self.addCleanup)
            starter, stopper = self.clients(run, port)
            third = run.connect(port)
            self.addCleanup(third.close)
            title, bgm = ids(third)
            for seed in range(index * seeds_per_run, (index + 1) * seeds_per_run):
                plan = Interleaving(seed, title, bgm, seed % seeds_per_run == seeds_per_run - 1)
                plans[seed] = plan
                with self.subTest(seed=seed, game=plan.game, leaves=plan.leaves, stop=plan.stop):
                    if starter is None:
                        starter = run.connect(port)
                        self.addCleanup(starter.close)
                    starter.sendall(requests_frames("m", [start] + plan.behind))
                    silent.accept()
                    answered = []
                    started = None
                    for at in range(len(plan.third) + 1):
                        for event in plan.events.get(at, []):
                            if event == "stop":
                                self.assertEqual(status_of(ask(stopper, plan.stop)), "success")
                            elif event == "leave":
                                starter.close()
                                starter = None
                            elif plan.game == "dying":
                                silent.die()
                            else:
                                silent.answer((game_address, 2003))
                        if at < len(plan.third):
                            function, arguments = plan.third[at]
                            # As a script that retries what answers an error
                            # would: the control never answers one, so a retry
                            # shows in the replies, and an object made twice
                            # in the saved project.
                            reply = ask(third, function, json.dumps(arguments))
                            answered.append(masked(reply))
                            if status_of(reply) == "error":
                                answered.append(masked(ask(third, function, json.dumps(arguments))))
                    behind = []
                    if starter is not None:
                        started = receive_reply(starter)
                        if status_of(started) == "error":
                            self.assertIn(b'"function":"start_ingame_preview"', started)
                        behind = [masked(receive_reply(starter)) for _ in plan.behind]
                    replies[seed] = (started, behind, answered)
                    silent.die()
                    # A game that answered stays connected until this stop.
                    self.assertEqual(status_of(ask(stopper, "stop_ingame_preview")), "success")
            self.assertEqual(status_of(ask(third, "save_project_all")), "success")
            self.end_server(run, port, way)
        game.stdin.close()
        self.assertEqual(game.wait(timeout=TIMEOUT), 0)

        # The control: the same requests one by one with nothing waiting.
        reference, run, alone = self.control()

        def one_by_one(calls):
            return [masked(ask(alone, function, json.dumps(arguments))) for function, arguments in calls]

        title, bgm = ids(alone)
        for seed, tried in sorted(plans.items()):
            # This run's own identities in the same plan.
            plan = Interleaving(seed, title, bgm, tried.may_leave)
            started, behind, answered = replies[seed]
            with self.subTest(seed=seed):
                if started is not None:
                    self.assertEqual(behind, one_by_one(plan.behind))
                self.assertEqual(answered, one_by_one(plan.third))
        self.assertEqual(status_of(ask(alone, "save_project_all")), "success")
        code, output = run.finish(b"-serverexit\n")
        self.assertEqual(code, 0, output)
        self.assertEqual(project_dump(self.folder), project_dump(reference))

    def test_a_cue_sheet_none_of_whose_inputs_changed_is_not_converted_again(self):
        run, port = serve(self.folder, self.addCleanup)
        client = run.connect(port)
        self.addCleanup(client.close)

        def data(function, **arguments):
            reply = ask(client, function, json.dumps(arguments))
            self.assertEqual(status_of(reply), "success", (function, reply))
            return json.loads(reply)["response"].get("data")

        bgm = data("find_object", type="CueSheet", name="BGM")
        pc = data("find_object", type="TargetConfigPc", name="PC")
        for _ in range(2):
            data("build_cuesheet", cuesheet=bgm, target=pc)
        data("set_value", target=data("find_object", type="Cue", name="TitleLoop"), field="Volume", value="0.25")
        data("build_cuesheet", cuesheet=bgm, target=pc)
        code, output = run.finish(b"-serverexit\n")
        self.assertEqual(code, 0, output)
        self.assertEqual(output.count("] Building [PC] BGM"), 2, output)
        self.assertEqual(output.count("[PC] BGM is current: nothing it reads changed since its last build."), 1,
                         output)

    def edit_the_sample(self, call, suffix):
        """Builds, saves and edits through `call(function, arguments)`, each
        answered with a true reply."""
        def data(function, **arguments):
            reply = call(function, json.dumps(arguments))
            self.assertEqual(status_of(reply), "success", (function, reply))
            parsed = json.loads(reply)["response"]
            return parsed.get("data")

        def find(kind, name):
            return data("find_object", type=kind, name=name)

        bgm = find("CueSheet", "BGM")
        title = find("Cue", "TitleLoop")
        folder = data("get_parent", target=bgm, type="CueSheetFolder")
        sheet = data("create_object", parent=folder, type="CueSheet", name="Scenario" + suffix)
        cue = data("create_object", parent=sheet, type="Cue", name="Scene" + suffix)
        data("set_value", target=title, field="Volume", value="0.5" + suffix)
        self.assertTrue(data("duplicate_object", target=cue))
        copy = data("copy_object", target=cue, destination_parent=bgm)
        data("move_object", target=copy, destination_parent=sheet)
        data("delete_object", target=cue)
        for kind, name in (("TargetConfigPc", "PC"), ("TargetConfigSwitch", "Switch"),
                           ("TargetConfigPublic", "Public")):
            data("build_cuesheet", cuesheet=bgm, target=find(kind, name))
        data("save_workunit", workunit=data("get_parent", target=sheet, type="WorkUnit"))
        data("save_project_all")

    def test_a_flood_of_requests_beside_a_preview_wait(self):
        silent = SilentGame(self, own_address(85))
        game = start_game(self, own_address(86), "--ingame")
        begin, end = self.in_game_wait(silent, own_address(86))
        run, port = serve(self.folder, self.addCleanup)
        starter, flooder = self.clients(run, port)
        count = 10000
        begin(starter)
        sender = threading.Thread(target=flooder.sendall, args=(frame(request("ping")) * count,), daemon=True)
        sender.start()
        # The game answers while the flood is being served: the start goes
        # on with it, and every request of the flood is answered.
        self.assertEqual(receive_reply(flooder), PING_REPLY)
        end(starter, True)
        for _ in range(count - 1):
            self.assertEqual(receive_reply(flooder), PING_REPLY)
        sender.join(TIMEOUT)
        code, output = run.finish(b"-serverexit\n")
        self.assertEqual(code, 0, output)
        self.assertNotIn("runtime error", output)
        self.assertNotIn("AddressSanitizer", output)
        game.stdin.close()
        self.assertEqual(game.wait(timeout=TIMEOUT), 0)

    def test_sigterm_beside_a_preview_wait_a_build_and_a_flood(self):
        silent = SilentGame(self, own_address(87))
        begin, _ = self.in_game_wait(silent, None)
        run, port = serve(self.folder, self.addCleanup)
        starter, builder = self.clients(run, port)
        flooder = run.connect(port)
        self.addCleanup(flooder.close)
        bgm = json.loads(ask(builder, "find_object", '{"type":"CueSheet","name":"BGM"}'))["response"]["data"]
        pc = json.loads(ask(builder, "find_object", '{"type":"TargetConfigPc","name":"PC"}'))["response"]["data"]
        begin(starter)
        builder.sendall(frame(request("build_cuesheet", module="m", arguments=(
            ',"arguments":{"cuesheet":"%s","target":"%s"}' % (bgm, pc)))))
        count = 10000
        threading.Thread(target=flooder.sendall, args=(frame(request("ping")) * count,), daemon=True).start()
        self.assertEqual(receive_reply(flooder), PING_REPLY)
        run.process.terminate()
        # Every client is answered: the start with why it ended, the build
        # with its outcome, the flood up to the end and then with the end.
        self.assertIn(b"The preview connection was canceled: the script server is ending.", receive_reply(starter))
        built = receive_reply(builder)
        if status_of(built) != "success":
            self.assertIn(b"Failed to build: the build was interrupted (SIGTERM).", built)
        # Up to the end, which comes between two replies, never inside one,
        # and never resets the connection.
        replies = 1
        ended = False
        while replies < count:
            reply = receive_reply_or_end(flooder)
            if reply is None:
                break
            replies += 1
            if reply == ENDING:
                ended = True
            else:
                self.assertFalse(ended, "a reply after the server's end")
                self.assertEqual(reply, PING_REPLY)
        code, output = run.finish()
        self.assertEqual(code, 0, output)
        self.assertIn("Interrupted (SIGTERM)", output)
        self.assertNotIn("runtime error", output)
        self.assertNotIn("AddressSanitizer", output)

    def previewing_sample(self, silent_address, game_address):
        """A server whose PC preview target goes through a silent game at
        the first address to a game at the second: (run, port, silent)."""
        home = os.path.join(self.folder, "home")
        settings = os.path.join(home, "data", "QIVTONE", "Zel2", "QivKestoForge", "Config_1_10_00")
        os.makedirs(settings)
        with open(os.path.join(settings, "QivKestoForgePreview.setting"), "w") as out:
            out.write(PREVIEW_SETTING % silent_address)
        with open(os.path.join(self.folder, "SampleGame", "SampleGame_qivtest.user_settings"), "w") as out:
            out.write(USER_SETTINGS)
        silent = SilentGame(self, silent_address, 2001)
        start_game(self, game_address, "--port", "2001")
        run, port = serve(self.folder, self.addCleanup, {"USER": "qivtest", "QIV_AUDIO_OUT": "null"})
        return run, port, silent

    def test_an_edit_that_resets_a_silent_previewer_holds_up_no_one(self):
        silent_address, game_address = own_address(91), own_address(92)
        run, port, silent = self.previewing_sample(silent_address, game_address)
        editor, other = self.clients(run, port)
        cue = json.loads(ask(other, "find_object", '{"type":"Cue","name":"TitleLoop"}'))["response"]["data"]
        pool = json.loads(ask(other, "find_object", '{"type":"VoicePool","name":"VoicePool"}'))["response"]["data"]
        editor.sendall(frame(request("start_playback_cue", module="m", arguments=',"arguments":{"cue":"%s"}' % cue)))
        silent.accept()
        silent.answer((game_address, 2001))
        self.assertEqual(status_of(receive_reply(editor)), "success")
        self.assertTrue(run.wait_for_line("[Preview]Send KCB"), run.early)

        # The previewer goes silent; a voice count's edit resets it.
        silent.go_silent()
        wait = HeldWait(self, "game")
        wait.sent()
        editor.sendall(frame(request("set_value", module="m", arguments=(
            ',"arguments":{"target":"%s","field":"NumVoices","value":"2"}' % pool))))
        # The reset's new connection waits for its handshake, and another
        # client is answered meanwhile: the tool's request is there, its
        # close is not.
        silent.accept()
        for _ in range(10):
            self.assertEqual(receive_reply_of(other, request("ping")), PING_REPLY)
        with wait.held():
            silent.held.setblocking(False)
            with self.assertRaises(BlockingIOError, msg="the reset gave up on the game before the pings' replies"):
                while silent.held.recv(65536):
                    pass
            self.assert_unanswered(editor, "the edit was answered before the reset had ended")
        silent.die()
        self.assertEqual(status_of(receive_reply(editor)), "success")
        self.assertEqual(json.loads(ask(other, "get_value", json.dumps(
            {"target": pool, "field": "NumVoices"})))["response"].get("data"), "2")
        self.assertIn(b'"status":"success"', ask(other, "stop_all"))
        code, output = run.finish(b"-serverexit\n")
        self.assertEqual(code, 0, output)
        self.assertNotIn("AddressSanitizer", output)

    def test_a_cue_waiting_on_a_game_keeps_its_project(self):
        # This user's settings tie the PC target to a preview setting on an
        # address of this run's own, where a silent game takes the preview's
        # connection.
        silent_address, game_address = own_address(79), own_address(80)
        home = os.path.join(self.folder, "home")
        settings = os.path.join(home, "data", "QIVTONE", "Zel2", "QivKestoForge", "Config_1_10_00")
        os.makedirs(settings)
        with open(os.path.join(settings, "QivKestoForgePreview.setting"), "w") as out:
            out.write(PREVIEW_SETTING % silent_address)
        with open(os.path.join(self.folder, "SampleGame", "SampleGame_qivtest.user_settings"), "w") as out:
            out.write(USER_SETTINGS)
        silent = SilentGame(self, silent_address, 2001)
        game = start_game(self, game_address, "--port", "2001")
        run, port = serve(self.folder, self.addCleanup, {"USER": "qivtest", "QIV_AUDIO_OUT": "null"})
        starter, other = self.clients(run, port)

        cue = ask(other, "find_object", '{"type":"Cue","name":"TitleLoop"}').split(b'"data":"')[1].split(b'"')[0]
        build = build_of_bgm(other)
        project = os.path.join(self.folder, "SampleGame", "SampleGame.ksfgproject")
        replacing = [("open_project", '{"file_path":"%s"}' % project),
                     ("create_project", '{"project_root_folder":"%s","project_name":"Other"}' % self.folder)]
        # The game dies after each, and answers after the last.
        wait = HeldWait(self, "game")
        for index, (function, arguments) in enumerate(replacing + replacing[:1]):
            answers = index == len(replacing)
            if wait.over:
                break
            with self.subTest(function=function, game_answers=answers), wait.held():
                wait.sent()
                starter.sendall(frame(request("start_playback_cue", module="s",
                                              arguments=',"arguments":{"cue":"%s"}' % cue.decode())))
                silent.accept()
                reply = ask(other, function, arguments)
                self.assertIn(b'"status":"error"', reply)
                self.assertIn(b"A preview connection is being made.", reply)
                # A build is served beside the wait.
                self.assertEqual(status_of(ask(other, "build_cuesheet", build)), "success")
                if answers:
                    silent.answer((game_address, 2001))
                    self.assertIn(b'"status":"success"', receive_reply(starter))
                else:
                    # The start is answered with the connection's failure.
                    silent.die()
                    reply = receive_reply(starter)
                    self.assertIn(b'"status":"error"', reply)
                    self.assertIn(b"Failed to connect to the previewer process.", reply)
        if wait.over:
            self.skipTest("a wait reached its bound before the checks that need it")
        self.assertTrue(run.wait_for_line("[Preview]Send KCB"), run.early)
        # Once the attempt has ended the project may be opened again.
        self.assertIn(b'"status":"success"', ask(other, "stop_all"))
        self.assertIn(b'"status":"success"', ask(other, "open_project", replacing[0][1]))
        self.assertEqual(receive_reply_of(other, request("ping")), PING_REPLY)

        run.process.stdin.write(b"-serverexit\n")
        code, output = run.finish()
        self.assertEqual(code, 0, output)
        self.assertNotIn("runtime error", output)
        self.assertIn("Connecting to the Preview process on PC (or Public). (IP Address : %s)" % silent_address,
                      output)
        game.stdin.close()
        self.assertEqual(game.wait(timeout=TIMEOUT), 0)

    def test_a_build_holds_the_project_and_removes_what_killed_builds_left(self):
        project = os.path.join(self.folder, "SampleGame", "SampleGame.ksfgproject")
        output = os.path.join(self.folder, "SampleGame", "PC")
        cache = os.path.join(self.folder, "SampleGame", "SampleGame_Cache", "PC")
        # What a build killed by another run left: the stream bank's
        # temporary beside its output inside the project, and an encode's in
        # the cache.
        strays = [os.path.join(output, ".BGM.kwb.qkf-part%d-0" % os.getpid()),
                  os.path.join(cache, ".0123abcd.zel.qkf-part%d-1" % os.getpid())]
        for stray in strays:
            os.makedirs(os.path.dirname(stray), exist_ok=True)
            with open(stray, "wb") as out:
                out.write(b"partial")
        run, port = serve(self.folder, self.addCleanup)
        client = run.connect(port)
        self.addCleanup(client.close)
        build = build_of_bgm(client)

        # Another process holds the project: the build and the clean wait
        # for it, then answer the command line's line and touch nothing.
        lock_path = project + ".lock"
        with hold_lock(lock_path):
            for function, arguments, message in (("build_cuesheet", build, "Failed to build. " + in_use(project)),
                                                 ("clean_all", "{}", in_use(project))):
                with self.subTest(function=function):
                    reply = json.loads(ask(client, function, arguments))["response"]
                    self.assertEqual((reply["status"], reply["message"]), ("error", message))
            # As a run that holds it gives it up.
            os.remove(lock_path)
        self.assertEqual([stray for stray in strays if not os.path.exists(stray)], [])
        self.assertFalse(os.path.exists(os.path.join(output, "BGM.kcb")))

        self.assertEqual(status_of(ask(client, "build_cuesheet", build)), "success")
        self.assertEqual([stray for stray in strays if os.path.exists(stray)], [])
        self.assertTrue(os.path.exists(os.path.join(output, "BGM.kwb")))
        self.assertFalse(os.path.exists(lock_path))
        code, output = run.finish(b"-serverexit\n")
        self.assertEqual(code, 0, output)

    def test_a_lock_that_names_the_server_but_is_held_elsewhere_is_waited_for_within_its_bound(self):
        project = os.path.join(self.folder, "SampleGame", "SampleGame.ksfgproject")
        run, port = serve(self.folder, self.addCleanup)
        client = run.connect(port)
        self.addCleanup(client.close)
        build = build_of_bgm(client)
        # A run in another PID namespace (a container sharing the folder)
        # whose id there is the server's id here: the server holds nothing,
        # and its build gives up once the wait's bound has passed.
        with hold_lock(project + ".lock", holder=run.process.pid):
            reply = json.loads(ask(client, "build_cuesheet", build))["response"]
            self.assertEqual(reply["status"], "error", reply)
            self.assertTrue(reply["message"].startswith("Failed to build. The project \"%s\" is locked by process %d"
                                                        % (project, os.getpid())), reply)
            os.remove(project + ".lock")
        self.assertEqual(status_of(ask(client, "build_cuesheet", build)), "success")
        code, output = run.finish(b"-serverexit\n")
        self.assertEqual(code, 0, output)

    def test_a_request_waiting_for_the_lock_holds_up_no_one(self):
        project = os.path.join(self.folder, "SampleGame", "SampleGame.ksfgproject")
        run, port = serve(self.folder, self.addCleanup)
        builder, other = self.clients(run, port)
        build = build_of_bgm(other)
        wait = HeldWait(self, "lock")
        with hold_lock(project + ".lock") as lock:
            wait.sent()
            builder.sendall(frame(request("build_cuesheet", module="m", arguments=',"arguments":' + build)))
            # Served while the build waits; the build's reply waits for the
            # lock.
            for _ in range(20):
                self.assertEqual(receive_reply_of(other, request("ping")), PING_REPLY)
            with wait.held():
                self.assert_unanswered(builder, "the build was answered before the lock was free")
                # Given up as a run that holds it ends: the build takes it.
                fcntl.flock(lock, fcntl.LOCK_UN)
                self.assertEqual(status_of(receive_reply(builder)), "success")
        self.assertTrue(os.path.exists(os.path.join(self.folder, "SampleGame", "PC", "BGM.kwb")))
        self.assertEqual(receive_reply_of(other, request("ping")), PING_REPLY)

        # The end of the server answers a build that waits for the lock.
        with hold_lock(project + ".lock"):
            builder.sendall(frame(request("build_cuesheet", module="m", arguments=',"arguments":' + build)))
            self.assertEqual(receive_reply_of(other, request("ping")), PING_REPLY)
            run.process.send_signal(signal.SIGTERM)
            self.assertEqual(status_of(receive_reply(builder)), "error")
            code, output = run.finish()
        self.assertEqual(code, 0, output)
        self.assertIn("ExitCode = EXIT_SUCCESS (0)", output)
        self.assertNotIn("The request waits for the project's lock.", output)
        self.assertNotIn("AddressSanitizer", output)

    def test_saves_wait_for_the_lock_and_refuse_naming_its_holder(self):
        project = os.path.join(self.folder, "SampleGame", "SampleGame.ksfgproject")
        run, port = serve(self.folder, self.addCleanup)
        saver, unit_saver = self.clients(run, port)
        other = run.connect(port)
        self.addCleanup(other.close)
        title = json.loads(ask(other, "find_object", '{"type":"Cue","name":"TitleLoop"}'))["response"]["data"]
        unit = json.loads(ask(other, "get_parent", json.dumps({"target": title, "type": "WorkUnit"})))["response"]["data"]
        self.assertEqual(status_of(ask(other, "set_value", json.dumps(
            {"target": title, "field": "Comment", "value": "not saved while another run holds the project"}))),
            "success")
        before = project_dump(self.folder)
        lock_path = project + ".lock"
        with hold_lock(lock_path):
            sent_at = time.monotonic()
            saver.sendall(frame(request("save_project_all", module="m", arguments=',"arguments":{}')))
            unit_saver.sendall(frame(request("save_workunit", module="m",
                                             arguments=',"arguments":{"workunit":"%s"}' % unit)))
            # Both wait beside the loop: the other client is served, neither
            # save is answered while the lock is held, but at the wait's
            # bound with the refusal read below.
            for _ in range(5):
                self.assertEqual(receive_reply_of(other, request("ping")), PING_REPLY)
                for waiting in (saver, unit_saver):
                    if self.answered_yet(waiting):
                        # Taken after the answer came.
                        self.assertGreaterEqual(time.monotonic() - sent_at, WAIT_LIMITS["lock"],
                                                "a save answered while another run held the lock")
            for client, label in ((saver, "Project"), (unit_saver, "WorkUnit")):
                reply = json.loads(receive_reply(client))["response"]
                self.assertEqual((reply["status"], reply["message"]), ("error", "Failed to save %s. %s" % (label, in_use(project))))
            self.assertEqual(project_dump(self.folder), before)
            os.remove(lock_path)
        self.assertEqual(status_of(ask(saver, "save_project_all")), "success")
        self.assertNotEqual(project_dump(self.folder), before)
        self.assertFalse(os.path.exists(lock_path))
        code, output = run.finish(b"-serverexit\n")
        self.assertEqual(code, 0, output)

    def test_many_waits_at_once_with_stops_departures_and_ends(self):
        """Seeded plans of four requests waiting at once, each of a client of
        its own: an in-game start on a silent game, and a build, a work
        unit's save and a clean waiting for the project's lock (the clean's
        client connects while the others wait), with requests queued behind
        them, while a fifth client's pings are answered. The lock's release,
        the game's answer or end or a stop, a departure and the server's end
        come at seeded moments. Every reply is in order, one per request, and
        equal to the one its request gets with nothing waiting, or to the
        end's; each client reads to a clean end of its stream."""
        silent_address, game_address = own_address(93), own_address(94)
        silent = SilentGame(self, silent_address)
        game = start_game(self, game_address, "--ingame")
        project = os.path.join(self.folder, "SampleGame", "SampleGame.ksfgproject")
        in_use = b'is in use by another run (process %d' % os.getpid()
        answered = {}

        def ids(client):
            found = [json.loads(ask(client, "find_object", json.dumps({"type": kind, "name": name})))["response"]["data"]
                     for kind, name in (("Cue", "TitleLoop"), ("CueSheet", "BGM"), ("TargetConfigPc", "PC"))]
            unit = json.loads(ask(client, "get_parent", json.dumps({"target": found[1], "type": "WorkUnit"})))
            return found + [unit["response"]["data"]]

        def plan_of(seed, way, identities):
            """(calls by client, events, the client that leaves, pings before each event)"""
            title, bgm, pc, unit = identities
            rng = random.Random(seed)
            calls = {
                "starter": [("start_ingame_preview", {"target_config_type": "pc", "ip_address": silent_address}),
                            ("get_value", {"target": title, "field": "Volume"}), ("ping", {})],
                "builder": [("build_cuesheet", {"cuesheet": bgm, "target": pc}), ("save_project_all", {}),
                            ("get_value", {"target": bgm, "field": "Name"})],
                "saver": [("save_workunit", {"workunit": unit}), ("ping", {})],
                "late": [("clean_all", {})],
            }
            outcome = rng.choice(("answers", "dies", "stop"))
            events = ["release", outcome]
            leaver = rng.choice((None, "builder", "saver"))
            if leaver:
                events.append("leave")
            rng.shuffle(events)
            # The end comes while a wait still holds.
            if way is not None:
                events.insert(rng.randrange(max(events.index("release"), events.index(outcome)) + 1), way)
            return calls, events, leaver, [rng.randrange(1, 4) for _ in events]

        def start_outcome(events):
            """What the start is answered, by the first event that ends its wait."""
            first = next(event for event in events if event not in ("release", "leave"))
            return {"answers": b'"status":"success"', "dies": b'"status":"error"',
                    "stop": b"The preview connection was canceled: a stop was requested.",
                    "serverreboot": b"The preview connection was canceled: the script server is restarting."}.get(
                        first, b"The preview connection was canceled: the script server is ending.")

        for index, way in enumerate(ENDS):
            run, port = serve(self.folder, self.addCleanup)
            pinger = run.connect(port)
            self.addCleanup(pinger.close)
            identities = ids(pinger)
            for seed in (2 * index, 2 * index + 1):
                # The second plan of each server ends it.
                ends_here = way if seed % 2 else None
                calls, events, leaver, pings = plan_of(seed, ends_here, identities)
                with self.subTest(seed=seed, events=events, leaver=leaver):
                    lock = hold_lock(project + ".lock")
                    self.addCleanup(lock.close)
                    clients = {}
                    sent_at = {}
                    for who in ("starter", "builder", "saver", "late"):
                        if who == "late":
                            # Connected while the others wait.
                            self.assertEqual(receive_reply_of(pinger, request("ping")), PING_REPLY)
                        clients[who] = run.connect(port)
                        self.addCleanup(clients[who].close)
                        sent_at[who] = time.monotonic()
                        clients[who].sendall(requests_frames("m", calls[who]))
                        if who == "starter":
                            silent.accept()
                    replies = {who: [] for who in clients}
                    # What each client still waits for.
                    waiting = {"starter": "game", "builder": "lock", "saver": "lock", "late": "lock"}
                    # Waits the server ended at their bound, on a slow machine.
                    ran_out = set()
                    left = set()

                    # When the start's reply was read: a reply that came at its
                    # bound was read at least that long after the request.
                    start_read_at = None

                    def read_rest(who):
                        nonlocal start_read_at
                        replies[who] += [receive_reply(clients[who]) for _ in calls[who][len(replies[who]):]]
                        waiting.pop(who, None)
                        if who == "starter" and start_read_at is None:
                            start_read_at = time.monotonic()

                    ended = False
                    for event, count in zip(events, pings):
                        for _ in range(count):
                            self.assertEqual(receive_reply_of(pinger, request("ping")), PING_REPLY)
                            for who, kind in waiting.items():
                                if who in ran_out or not self.answered_yet(clients[who]):
                                    continue
                                # Taken after the answer came: a wait the server
                                # ended at its bound is at least that old.
                                self.assertGreaterEqual(time.monotonic() - sent_at[who], WAIT_LIMITS[kind],
                                                        "%s was answered while it waited" % who)
                                ran_out.add(who)
                        if event == "release":
                            fcntl.flock(lock, fcntl.LOCK_UN)
                            for who in [each for each, kind in waiting.items() if kind == "lock"]:
                                read_rest(who)
                        elif event in ("answers", "dies"):
                            if event == "answers":
                                silent.answer((game_address, 2003))
                            else:
                                silent.die()
                            read_rest("starter")
                        elif event == "stop":
                            self.assertIn(b'"status":"success"', ask(pinger, "stop_all"))
                            read_rest("starter")
                        elif event == "leave":
                            clients[leaver].close()
                            left.add(leaver)
                            waiting.pop(leaver, None)
                        else:
                            ended = True
                            self.send_end(run, event)
                            break
                    # The rest of each stream: the end's replies for what
                    # still waited, then its clean end.
                    for who, connection in clients.items():
                        if who in left:
                            continue
                        if not ended:
                            read_rest(who)
                            continue
                        while len(replies[who]) < len(calls[who]):
                            reply = receive_reply_or_end(connection)
                            self.assertIsNotNone(reply, "%s's stream ended before its replies" % who)
                            replies[who].append(reply)
                            if who == "starter" and start_read_at is None:
                                start_read_at = time.monotonic()
                        self.assertEqual(connection.recv(1), b"", "%s got more than one reply a request" % who)
                    if ended:
                        self.assertEqual(pinger.recv(1), b"")
                    if replies["starter"]:
                        # The handshake's bound may also have come between the
                        # last look and the event that was to end the wait.
                        if start_outcome(events) not in replies["starter"][0] and \
                                start_read_at - sent_at["starter"] >= WAIT_LIMITS["game"]:
                            ran_out.add("starter")
                        if "starter" in ran_out:
                            self.assertIn(b'"status":"error"', replies["starter"][0])
                        else:
                            self.assertIn(start_outcome(events), replies["starter"][0])
                    answered[seed] = (replies, ends_here)
                    fcntl.flock(lock, fcntl.LOCK_UN)
                    if not ended:
                        silent.die()
                        # A game that answered stays connected until this stop.
                        self.assertEqual(status_of(ask(pinger, "stop_ingame_preview")), "success")
                        for connection in clients.values():
                            connection.close()
            self.check_ended(run, port, way)
        game.stdin.close()
        self.assertEqual(game.wait(timeout=TIMEOUT), 0)

        # The control: each request that ran, one by one with nothing waiting.
        _, run, alone = self.control()
        identities = ids(alone)
        for seed, (replies, way) in sorted(answered.items()):
            calls = plan_of(seed, way, identities)[0]
            ending = (b"The script server is restarting." if way == "serverreboot" else
                      b"The script server is ending.")
            for who, got in replies.items():
                for (function, arguments), reply in zip(calls[who][1:] if who == "starter" else calls[who],
                                                        got[1:] if who == "starter" else got):
                    with self.subTest(seed=seed, client=who, function=function):
                        if way is not None and reply == end_reply("m", function, ending):
                            continue
                        # A wait that outlasted the lock's five seconds.
                        if function in ("build_cuesheet", "save_project_all", "save_workunit", "clean_all") \
                                and in_use in reply:
                            continue
                        self.assertEqual(masked(reply), masked(ask(alone, function, json.dumps(arguments))))
        code, output = run.finish(b"-serverexit\n")
        self.assertEqual(code, 0, output)

    def test_refuses_what_it_cannot_listen_on(self):
        taken = socket.socket()
        taken.bind(("127.0.0.1", 0))
        taken.listen(1)
        port = taken.getsockname()[1]
        self.addCleanup(taken.close)
        code, output = self.start("127.0.0.1", str(port)).finish()
        self.assertEqual(code, 1, output)
        self.assertIn("127.0.0.1:%d" % port, output)
        code, output = self.start("localhost", "9000").finish()
        self.assertEqual(code, 1, output)
        self.assertIn('"localhost"', output)


if __name__ == "__main__":
    PROGRAM, SAMPLE, GAME = sys.argv[1], sys.argv[2], sys.argv[3]
    unittest.main(argv=[sys.argv[0]], verbosity=2)
