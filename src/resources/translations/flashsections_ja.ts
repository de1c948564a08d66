<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP">
<context>
    <name>FlashSections</name>
    <message>
        <source>tr_ask_bootsection</source>
        <translation>%1=%2 ではフラッシュの%3より前がブート領域になり、アプリケーション領域は%3から始まります。0番地から書くイメージ(%4まで)の先頭はブート領域に入ります。書き込んでもよろしいですか？</translation>
    </message>
    <message>
        <source>tr_ask_datasection</source>
        <translation>%1=%2 では%3からがアプリデータ領域になり、イメージ(%4まで)の終わりがその中に入ります。書き込んでもよろしいですか？</translation>
    </message>
</context>
</TS>
