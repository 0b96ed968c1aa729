"""A game in a browser, in in-game preview: it connects to the tool's
WebSocket server (retrying until it listens), answers the tool's version
request, asks for the KCF once the tool has connected, and writes every byte
the tool sent to a file once the tool answered the request.

    browser_game.py <url> <version reply hex> <KCF request hex> <out file>

Exit code 0 when the answer came, 1 otherwise.
"""

import asyncio
import struct
import sys
import time

import websockets

VERSION = 111
CONNECT = 10
KCF_REPLY = 88


async def connect(url, deadline):
    while True:
        try:
            return await websockets.connect(url, ping_interval=None, max_size=None, compression=None,
                                            open_timeout=2)
        except (OSError, asyncio.TimeoutError, websockets.exceptions.InvalidHandshake):
            if time.monotonic() > deadline:
                raise
            await asyncio.sleep(0.05)


async def play(url, version_reply, request, out):
    deadline = time.monotonic() + 120
    socket = await connect(url, deadline)
    stream = bytearray()
    at = 0
    asked = False
    try:
        while time.monotonic() < deadline:
            message = await asyncio.wait_for(socket.recv(), timeout=max(0.1, deadline - time.monotonic()))
            if isinstance(message, str):
                continue
            stream += message
            while len(stream) - at >= 32:
                size, kind = struct.unpack_from(">IH", stream, at)
                if size < 32 or len(stream) - at < size:
                    break
                if kind == VERSION:
                    await socket.send(version_reply)
                elif kind == CONNECT and not asked:
                    asked = True
                    await socket.send(request)
                elif kind == KCF_REPLY:
                    with open(out, "wb") as file:
                        file.write(stream)
                    return 0
                at += size
    finally:
        await socket.close()
    return 1


def main():
    url, version_reply, request, out = sys.argv[1:5]
    code = asyncio.run(play(url, bytes.fromhex(version_reply), bytes.fromhex(request), out))
    sys.exit(code)


if __name__ == "__main__":
    main()
