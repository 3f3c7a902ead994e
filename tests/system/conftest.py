import os
import sys

# The helpers beside this file are imported by name from every test module.
sys.path.insert(0, os.path.dirname(__file__))
