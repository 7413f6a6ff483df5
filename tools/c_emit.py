"""Shared by the fixture generators: writes a Python list as a C++ array."""


def c_array(ctype, name, values, fmt, per_line=16):
    lines = []
    for i in range(0, len(values), per_line):
        lines.append("    " + ", ".join(fmt(v) for v in values[i:i + per_line]) + ",")
    return "inline constexpr %s %s[%d] = {\n%s\n};\n" % (ctype, name, len(values), "\n".join(lines))
