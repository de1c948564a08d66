<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>ConsoleInput</name>
    <message>
        <source>tr_err_sendrefused</source>
        <translation>Could not send.</translation>
    </message>
</context>
</TS>
