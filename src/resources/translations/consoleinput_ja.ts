<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP">
<context>
    <name>ConsoleInput</name>
    <message>
        <source>tr_err_sendrefused</source>
        <translation>送信できませんでした。</translation>
    </message>
</context>
</TS>
