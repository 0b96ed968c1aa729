<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP">
<context>
    <name>ProfilerSummaryViewer</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>Property</source>
        <translation>プロパティ</translation>
    </message>
    <message>
        <source>Value</source>
        <translation>値</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Top time of view</source>
        <translation>ビュー開始時刻</translation>
    </message>
    <message>
        <source>End time of view</source>
        <translation>ビュー終端時刻</translation>
    </message>
    <message>
        <source>Top time of server</source>
        <translation>サーバーの先頭時刻</translation>
    </message>
    <message>
        <source>End time of server</source>
        <translation>サーバーの終端時刻</translation>
    </message>
    <message>
        <source>Total Log count</source>
        <translation>総ログ数</translation>
    </message>
    <message>
        <source>Error count</source>
        <translation>エラー数</translation>
    </message>
    <message>
        <source>Warning count</source>
        <translation>警告数</translation>
    </message>
    <message>
        <source>Max cpu load</source>
        <translation>最大CPU負荷</translation>
    </message>
    <message>
        <source>Max number of playing voices</source>
        <translation>最大同時発音数</translation>
    </message>
    <message>
        <source>Player create count</source>
        <translation>プレーヤー生成回数</translation>
    </message>
    <message>
        <source>Player destroy count</source>
        <translation>プレーヤー破棄回数</translation>
    </message>
    <message>
        <source>Cue playback count</source>
        <translation>キュー再生回数</translation>
    </message>
    <message>
        <source>Voice playback count</source>
        <translation>ボイス再生回数</translation>
    </message>
    <message>
        <source>Log Size</source>
        <translation>ログサイズ</translation>
    </message>
</context>
</TS>
