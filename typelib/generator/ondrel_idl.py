#!/usr/bin/env python3
"""Compiles the type library's IDL into the C++ header, the type-information
source and the class list (see the idlc package beside this file)."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from idlc import *  # noqa: E402,F401,F403
from idlc.cli import main  # noqa: E402

if __name__ == "__main__":
    sys.exit(main())
