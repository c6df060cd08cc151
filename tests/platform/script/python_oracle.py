# Runs the script engine's test cases with Python 3 itself and prints what
# each gives, in the engine test's words, so that the two can be compared.
#
#   python3 python_oracle.py CASES.json RESULTS.json
#
# CASES.json: [{"code": text, "name": text, "args": [[type, value], ...]}]
# with type none, bool, int, float (value: the 16 hex digits of the double,
# little-endian) or str. RESULTS.json: one text per case: "syntax" (the code
# does not compile), "error" (the call raises), "none", "bool True",
# "int 7", "str ab", or "float " followed by the double's 16 hex digits
# ("float nan" for any NaN).
#
# The engine's integers are 64-bit and its texts at most 2**20 units, where
# Python's are unbounded: every arithmetic result of the expression is
# checked against those bounds here (an OverflowError or MemoryError
# beyond them), which is what the engine does.
import ast
import json
import math
import struct
import sys
import warnings

INT_MIN, INT_MAX = -(2**63), 2**63 - 1
TEXT_MAX = 2**20


def bounded(value):
    if isinstance(value, int) and not isinstance(value, bool) and not INT_MIN <= value <= INT_MAX:
        raise OverflowError("beyond 64 bits")
    if isinstance(value, str) and len(value.encode("utf-16-le")) // 2 > TEXT_MAX:
        raise MemoryError("text too long")
    return value


class Bound(ast.NodeTransformer):
    def wrap(self, node):
        return ast.copy_location(ast.Call(ast.Name("__bounded", ast.Load()), [node], []), node)

    def visit_BinOp(self, node):
        self.generic_visit(node)
        return self.wrap(node)

    def visit_UnaryOp(self, node):
        self.generic_visit(node)
        return self.wrap(node)

    def visit_Call(self, node):
        self.generic_visit(node)
        return self.wrap(node)

    def visit_Constant(self, node):
        return self.wrap(node)


def argument(kind, value):
    if kind == "none":
        return None
    if kind == "bool":
        return bool(value)
    if kind == "int":
        return int(value)
    if kind == "float":
        return struct.unpack("<d", bytes.fromhex(value))[0]
    return value


def describe(value):
    if value is None:
        return "none"
    if isinstance(value, bool):
        return "bool True" if value else "bool False"
    if isinstance(value, int):
        return "int %d" % value
    if isinstance(value, float):
        return "float nan" if math.isnan(value) else "float " + struct.pack("<d", value).hex()
    if isinstance(value, str):
        return "str " + value
    return "none"  # a function, the module: nothing the engine hands out


def run(case):
    try:
        compile(case["code"], "<expression>", "exec")
    except (SyntaxError, ValueError):
        return "syntax"
    tree = Bound().visit(ast.parse(case["code"]))
    ast.fix_missing_locations(tree)
    namespace = {"__bounded": bounded}
    try:
        exec(compile(tree, "<expression>", "exec"), namespace)
        return describe(bounded(namespace[case["name"]](*[argument(k, v) for k, v in case["args"]])))
    except Exception:
        return "error"


def main():
    warnings.simplefilter("ignore")
    with open(sys.argv[1], encoding="utf-8") as f:
        cases = json.load(f)
    with open(sys.argv[2], "w", encoding="utf-8") as f:
        json.dump([run(c) for c in cases], f)


main()
