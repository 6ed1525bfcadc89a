#!/usr/bin/env lua
print("shell line")
