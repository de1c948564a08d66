<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP">
<context>
    <name>FusePanel</name>
    <message>
        <source>tr_fuse_hextip</source>
        <translation>ヒューズバイトの値(16進2桁)。入力すると下のビットが変わり、ビットを変えるとこの値も変わります。</translation>
    </message>
</context>
</TS>
