<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP">
<context>
    <name>ProfilerDetailLogViewer</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>Property</source>
        <translation>プロパティ名</translation>
    </message>
    <message>
        <source>Value</source>
        <translation>値</translation>
    </message>
</context>
<context>
    <name>Qivx::Zel2::Profiler::ProfilerDetailLogViewer</name>
    <message>
        <source>3D Source Handle</source>
        <translation>3Dソースハンドル</translation>
    </message>
    <message>
        <source>3D Source ID</source>
        <translation>3DソースID</translation>
    </message>
    <message>
        <source>KCB data size</source>
        <translation>KCBデータサイズ</translation>
    </message>
    <message>
        <source>TAVEN Control ID</source>
        <translation>TAVENコントロールID</translation>
    </message>
    <message>
        <source>TAVEN Control Name</source>
        <translation>TAVENコントロール名</translation>
    </message>
    <message>
        <source>KWB handle</source>
        <translation>KWBハンドル</translation>
    </message>
    <message>
        <source>Action</source>
        <translation>動作</translation>
    </message>
    <message>
        <source>Taven Delta</source>
        <translation>方位角TAVEN</translation>
    </message>
    <message>
        <source>Buffer pointer</source>
        <translation>バッファポインタ</translation>
    </message>
    <message>
        <source>Buffer size</source>
        <translation>バッファサイズ</translation>
    </message>
    <message>
        <source>Category Cue Limit</source>
        <translation>カテゴリキューリミット</translation>
    </message>
    <message>
        <source>Category ID</source>
        <translation>カテゴリID</translation>
    </message>
    <message>
        <source>Cause</source>
        <translation>原因</translation>
    </message>
    <message>
        <source>Child Items</source>
        <translation>子アイテム</translation>
    </message>
    <message>
        <source>Cone</source>
        <translation>コーン</translation>
    </message>
    <message>
        <source>Cue ID</source>
        <translation>キューID</translation>
    </message>
    <message>
        <source>Cue Index</source>
        <translation>キューインデックス</translation>
    </message>
    <message>
        <source>Cue Limit</source>
        <translation>キューリミット</translation>
    </message>
    <message>
        <source>Cue Name</source>
        <translation>キュー名</translation>
    </message>
    <message>
        <source>Cue Sheet of Parent Cue</source>
        <translation>親キューのキューシート</translation>
    </message>
    <message>
        <source>Cue count</source>
        <translation>キュー数</translation>
    </message>
    <message>
        <source>Description</source>
        <translation>説明</translation>
    </message>
    <message>
        <source>Enable Priority Decay</source>
        <translation>距離によるプライオリティ減衰が有効</translation>
    </message>
    <message>
        <source>Error Message</source>
        <translation>エラーメッセージ</translation>
    </message>
    <message>
        <source>ExPlayer handle</source>
        <translation>Exプレーヤーハンドル</translation>
    </message>
    <message>
        <source>File ID</source>
        <translation>ファイルID</translation>
    </message>
    <message>
        <source>File path</source>
        <translation>ファイルパス</translation>
    </message>
    <message>
        <source>Filesystem binder handle</source>
        <translation>Filesystemバインダーハンドル</translation>
    </message>
    <message>
        <source>Forward</source>
        <translation>前方</translation>
    </message>
    <message>
        <source>GUID</source>
        <translation>GUID</translation>
    </message>
    <message>
        <source>Game Variable ID</source>
        <translation>ゲーム変数ID</translation>
    </message>
    <message>
        <source>Goal value</source>
        <translation>最終値</translation>
    </message>
    <message>
        <source>Handle ID</source>
        <translation>ハンドルID</translation>
    </message>
    <message>
        <source>ID</source>
        <translation>ID</translation>
    </message>
    <message>
        <source>Index</source>
        <translation>Index</translation>
    </message>
    <message>
        <source>Items</source>
        <translation>アイテム</translation>
    </message>
    <message>
        <source>Listener ID</source>
        <translation>リスナーID</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>名前</translation>
    </message>
    <message>
        <source>Next block index</source>
        <translation>遷移先ブロックID</translation>
    </message>
    <message>
        <source>None</source>
        <translation>なし</translation>
    </message>
    <message>
        <source>Num Buses</source>
        <translation>バス数</translation>
    </message>
    <message>
        <source>Output KSR Rack</source>
        <translation>出力KSRラック</translation>
    </message>
    <message>
        <source>Output Channels</source>
        <translation>出力チャンネル</translation>
    </message>
    <message>
        <source>Output SamplingRate</source>
        <translation>出力サンプリングレート</translation>
    </message>
    <message>
        <source>Pan Type</source>
        <translation>パンタイプ</translation>
    </message>
    <message>
        <source>Parameter ID</source>
        <translation>パラメーターID</translation>
    </message>
    <message>
        <source>Parameter Type/ID</source>
        <translation>パラメータータイプ/ID</translation>
    </message>
    <message>
        <source>Parent Cue</source>
        <translation>親キュー</translation>
    </message>
    <message>
        <source>Parent Cue (the Cue called this Cue)</source>
        <translation>親キュー (呼び出し元のキュー)</translation>
    </message>
    <message>
        <source>Pause switch</source>
        <translation>ポーズスイッチ</translation>
    </message>
    <message>
        <source>Peak</source>
        <translation>ピーク</translation>
    </message>
    <message>
        <source>Play Cue</source>
        <translation>再生キュー</translation>
    </message>
    <message>
        <source>Play Time Point</source>
        <translation>再生時刻</translation>
    </message>
    <message>
        <source>Playback Time</source>
        <translation>再生時間</translation>
    </message>
    <message>
        <source>Position</source>
        <translation>位置</translation>
    </message>
    <message>
        <source>Reason for ignoring</source>
        <translation>無視した理由</translation>
    </message>
    <message>
        <source>Region Handle</source>
        <translation>リージョンハンドル</translation>
    </message>
    <message>
        <source>Related Voices</source>
        <translation>関連ボイス</translation>
    </message>
    <message>
        <source>Resume mode</source>
        <translation>ポーズ解除対象</translation>
    </message>
    <message>
        <source>Server Frequency</source>
        <translation>サーバー周波数</translation>
    </message>
    <message>
        <source>Server Time</source>
        <translation>サーバー時刻</translation>
    </message>
    <message>
        <source>Sound RendererType</source>
        <translation>サウンドレンダラータイプ</translation>
    </message>
    <message>
        <source>Speaker Mapping</source>
        <translation>スピーカーマッピング</translation>
    </message>
    <message>
        <source>Starting value</source>
        <translation>開始値</translation>
    </message>
    <message>
        <source>Stop Time Point</source>
        <translation>停止時刻</translation>
    </message>
    <message>
        <source>Stream Type</source>
        <translation>ストリームタイプ</translation>
    </message>
    <message>
        <source>Target Item</source>
        <translation>ターゲットアイテム</translation>
    </message>
    <message>
        <source>Time</source>
        <translation>時刻</translation>
    </message>
    <message>
        <source>Time (ms)</source>
        <translation>時間 (ms)</translation>
    </message>
    <message>
        <source>Transceiver Handle</source>
        <translation>トランシーバーハンドル</translation>
    </message>
    <message>
        <source>Trigger Item</source>
        <translation>トリガーアイテム</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>種類</translation>
    </message>
    <message>
        <source>User Log</source>
        <translation>ユーザーログ</translation>
    </message>
    <message>
        <source>Value</source>
        <translation>値</translation>
    </message>
    <message>
        <source>Value ignored</source>
        <translation>無視された値</translation>
    </message>
    <message>
        <source>Value set to</source>
        <translation>設定値</translation>
    </message>
    <message>
        <source>Velocity</source>
        <translation>ベロシティ</translation>
    </message>
    <message>
        <source>Voice Pool Handle</source>
        <translation>ボイスプールハンドル</translation>
    </message>
    <message>
        <source>Voice Pool Type</source>
        <translation>ボイスプールタイプ</translation>
    </message>
    <message>
        <source>Volume</source>
        <translation>音量</translation>
    </message>
    <message>
        <source>Waveform ID</source>
        <translation>波形ID</translation>
    </message>
</context>
</TS>
