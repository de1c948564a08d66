<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP">
<context>
    <name>ConfigStore</name>
    <message>
        <source>tr_warn_spidelay</source>
        <translation>設定spidelayの%1マイクロ秒は範囲(%2〜%3マイクロ秒)の外にあるため、%4マイクロ秒とします。</translation>
    </message>
</context>
</TS>
