#!/usr/bin/env python3
"""Holds a UDP port on 127.0.0.1 while a program runs, then exits with the
program's status (its output passes through).

  hold_port.py PORT [--echo] -- program args...

With --echo, every datagram that reaches the port is sent back to its sender,
so that a peer of the program still answers although the program could not
bind the port itself.
"""
import socket
import subprocess
import sys
import threading


def echo(sock, stop):
    sock.settimeout(0.1)
    while not stop.is_set():
        try:
            data, sender = sock.recvfrom(65535)
        except socket.timeout:
            continue
        except OSError:
            return
        sock.sendto(data, sender)


def main():
    separator = sys.argv.index("--")
    options, command = sys.argv[1:separator], sys.argv[separator + 1:]
    port = int(options[0])
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.bind(("127.0.0.1", port))
    stop = threading.Event()
    helper = None
    if "--echo" in options:
        helper = threading.Thread(target=echo, args=(sock, stop), daemon=True)
        helper.start()
    status = subprocess.call(command)
    stop.set()
    if helper:
        helper.join()
    sock.close()
    sys.exit(status if status >= 0 else 128 - status)


if __name__ == "__main__":
    main()
