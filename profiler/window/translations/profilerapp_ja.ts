<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP">
<context>
    <name>Qivx::Zel2::Profiler::View::ProfilerWindow</name>
    <message>
        <source>You are about to change language</source>
        <translation>言語設定を変更しようとしています</translation>
    </message>
    <message>
        <source>You are about to change the tool language. Are you sure you want to proceed?</source>
        <translation>言語設定を変更しようとしています。よろしいですか？</translation>
    </message>
    <message>
        <source>Tool language will change</source>
        <translation>言語が変更されます</translation>
    </message>
    <message>
        <source>The change will take effect the next time you launch the profiler.</source>
        <translation>言語の変更は再起動後に適用されます。</translation>
    </message>
</context>
</TS>
