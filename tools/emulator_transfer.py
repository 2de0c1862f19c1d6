"""Program and file transfer of the Kelmond emulator.

Mixed into the emulator's service (TransferService) and its steering interface
(TransferControl). Standard library only.
"""


class TransferService:
    """Service methods of the program dialog and the file manager; each runs under the emulator's lock."""

    TRANSFER_LEVELS = {}

    def init_transfer(self, args):
        pass


class TransferControl:
    """Steering of the transfer methods, on the emulator's control path."""
