<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>MemoryView</name>
    <message>
        <source>表示するメモリはありません</source>
        <translation>No memory to show</translation>
    </message>
    <message>
        <source>%1 — 相違%2バイト</source>
        <translation>%1 — %2 byte(s) differ</translation>
    </message>
</context>
</TS>
