<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>MemoryDock</name>
    <message>
        <source>メモリ</source>
        <translation>Memory</translation>
    </message>
    <message>
        <source>%1 読み出し %2</source>
        <translation>%1 read %2</translation>
    </message>
</context>
</TS>
