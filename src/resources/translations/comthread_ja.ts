<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP">
<context>
    <name>ComThread</name>
    <message>
        <source>tr_err_accessgroup</source>
        <translation>このユーザーにはデバイスを開く権限がありません。所有グループ %1 に加えてください(例: sudo usermod -aG %1 $USER の後、ログインし直す)。</translation>
    </message>
    <message>
        <source>tr_err_baddevice</source>
        <translation>デバイス情報のページ構成が不正なため転送できません</translation>
    </message>
    <message>
        <source>tr_err_blockread</source>
        <translation>ブロック読み出しの応答が乱れています(アドレス0x%1)</translation>
    </message>
    <message>
        <source>tr_err_br_responce</source>
        <translation>ブリッジレスポンスエラー</translation>
    </message>
    <message>
        <source>tr_err_devnotselected</source>
        <translation>AVRの種類が不明です</translation>
    </message>
    <message>
        <source>tr_err_ionotopend</source>
        <translation>COMポートが開かれていません</translation>
    </message>
    <message>
        <source>tr_err_jobrunning</source>
        <translation>書き込みまたは読み出しの実行中です。終わるまでお待ちください。</translation>
    </message>
    <message>
        <source>tr_err_nosimchip</source>
        <translation>シミュレータにその名前のチップはありません(使えるチップ: %1)</translation>
    </message>
    <message>
        <source>tr_err_portinuse</source>
        <translation>ポートは他のプログラムが使用中です</translation>
    </message>
    <message>
        <source>tr_err_portinuseby</source>
        <translation>ポートはプロセス %1 (%2) が使用中です</translation>
    </message>
    <message>
        <source>tr_err_portbusy</source>
        <translation>COMポートが他の処理で使用中です</translation>
    </message>
    <message>
        <source>tr_err_sendqueuefull</source>
        <translation>送信待ちのデータが多すぎます</translation>
    </message>
    <message>
        <source>tr_err_setprg_enabled</source>
        <translation>プログラミング許可エラー</translation>
    </message>
    <message>
        <source>tr_err_spinotsupported</source>
        <translation>SPIモードではこの操作はできません</translation>
    </message>
    <message>
        <source>tr_err_stk500_isbootloader</source>
        <translation>このボードはブートローダーとして応答します。--stk500 bootloaderを使ってください(ウィンドウでは設定のSTK500ボードを「ブートローダー」に)。</translation>
    </message>
    <message>
        <source>tr_err_stk500_issketch</source>
        <translation>このボードはISPスケッチとして応答します。--stk500 ispを使ってください(ウィンドウでは設定のSTK500ボードを「ISPスケッチ」に)。</translation>
    </message>
    <message>
        <source>tr_err_targetnotrunning</source>
        <translation>ターゲットが起動していません</translation>
    </message>
    <message>
        <source>tr_err_targetrunning</source>
        <translation>ターゲットの実行中です。停止してから操作してください。</translation>
    </message>
    <message>
        <source>tr_ioerr_buffer</source>
        <translation>COMポートバッファエラー</translation>
    </message>
    <message>
        <source>tr_ioerr_pin</source>
        <translation>COMポートピン制御エラー</translation>
    </message>
    <message>
        <source>tr_ioerr_port</source>
        <translation>COMポート設定エラー</translation>
    </message>
    <message>
        <source>tr_ioerr_receive</source>
        <translation>COMポート受信エラー</translation>
    </message>
    <message>
        <source>tr_ioerr_send</source>
        <translation>COMポート送信エラー</translation>
    </message>
    <message>
        <source>tr_err_stk500_answer</source>
        <translation>STK500の%1への応答が不正です(%2)</translation>
    </message>
    <message>
        <source>tr_err_stk500_lostframe</source>
        <translation>STK500の%1で同期が外れ、同期を取り直しても回復しませんでした</translation>
    </message>
    <message>
        <source>tr_err_stk500_noanswer</source>
        <translation>STK500の%1に応答がありません</translation>
    </message>
    <message>
        <source>tr_err_stk500_noloader</source>
        <translation>ブートローダーから応答がありません(ボードのリセットの配線、ボーレートは正しいですか？)</translation>
    </message>
    <message>
        <source>tr_err_stk500_nosketch</source>
        <translation>ISPスケッチから応答がありません(スケッチの書き込み、ボーレートは正しいですか？)</translation>
    </message>
    <message>
        <source>tr_err_stk500_loaderrefuses</source>
        <translation>ブートローダーはチップのISP命令を扱えないため、ヒューズの読み書きやチップ消去はできません</translation>
    </message>
    <message>
        <source>tr_err_stk500_noreset</source>
        <translation>このポートにはモデム制御線(DTR/RTS)がないため、ボードをリセットできません</translation>
    </message>
    <message>
        <source>tr_stk500_enterprogramming</source>
        <translation>プログラミングモード開始(Enter Programming Mode)</translation>
    </message>
    <message>
        <source>tr_stk500_getparameter</source>
        <translation>パラメータ読み出し(Get Parameter)</translation>
    </message>
    <message>
        <source>tr_stk500_getsync</source>
        <translation>同期(Get Sync)</translation>
    </message>
    <message>
        <source>tr_stk500_leaveprogramming</source>
        <translation>プログラミングモード終了(Leave Programming Mode)</translation>
    </message>
    <message>
        <source>tr_stk500_loadaddress</source>
        <translation>アドレス設定(Load Address)</translation>
    </message>
    <message>
        <source>tr_stk500_programpage</source>
        <translation>ページ書き込み(Program Page)</translation>
    </message>
    <message>
        <source>tr_stk500_readpage</source>
        <translation>ページ読み出し(Read Page)</translation>
    </message>
    <message>
        <source>tr_stk500_readsignature</source>
        <translation>識標読み出し(Read Signature)</translation>
    </message>
    <message>
        <source>tr_stk500_setdevice</source>
        <translation>デバイス設定(Set Device)</translation>
    </message>
    <message>
        <source>tr_stk500_universal</source>
        <translation>ISP命令(Universal)</translation>
    </message>
    <message>
        <source>tr_err_onport</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>tr_err_trystk500</source>
        <translation>このポートは %1 です。Arduinoボードは STK500 で応答します(kiplo-cli --method stk500、または設定の方式)。</translation>
    </message>
    <message>
        <source>tr_err_updi_noecho</source>
        <translation>%1: 送ったバイトが戻ってきません。UPDIではアダプタが自分の送信を受信します: TXを抵抗(約1kΩ)経由でRXへ、RXをチップのUPDIピンへつなぎ、GNDを共通にしてください。</translation>
    </message>
    <message>
        <source>tr_err_updi_echo</source>
        <translation>%1: 送ったバイトのエコーが違います(送信 %2、受信 %3): UPDI線上の衝突(チップか別の書き込み器が送信中)か、断線です。</translation>
    </message>
    <message>
        <source>tr_err_updi_silent</source>
        <translation>%1: チップがUPDIで応答しません(電源なし、UPDIピン以外への接続、またはピンがGPIOかリセットに設定済み)。</translation>
    </message>
    <message>
        <source>tr_err_updi_rate</source>
        <translation>%1 baudはこのチップのUPDIが追従できる速度を超えています(最速のUPDIクロックで最大 %2 baud)。</translation>
    </message>
    <message>
        <source>tr_err_updi_locked</source>
        <translation>チップはロックされています(ロックビット設定済み): メモリの読み書きはできません。ロックを解除できるのは消去だけで、フラッシュとEEPROMも消去されます。</translation>
    </message>
    <message>
        <source>tr_err_updi_nvmprog</source>
        <translation>チップがUPDIでプログラミングモードに入りませんでした。</translation>
    </message>
    <message>
        <source>tr_err_updi_nvmbusy</source>
        <translation>チップのNVMコントローラがビジーのままです(タイムアウト)。</translation>
    </message>
    <message>
        <source>tr_err_updi_erase</source>
        <translation>UPDIによるチップ消去が完了しませんでした。</translation>
    </message>
    <message>
        <source>tr_err_updi_noisp</source>
        <translation>UPDIのチップはISPの命令を受け付けません(その命令で読む校正バイトもありません)。</translation>
    </message>
    <message>
        <source>tr_msg_updi_identity</source>
        <translation>SIB %1、シリアル番号 %2</translation>
    </message>
    <message>
        <source>tr_stk500v2_signon</source>
        <translation>サインオン(Sign On)</translation>
    </message>
    <message>
        <source>tr_stk500v2_loadaddress</source>
        <translation>アドレス設定(Load Address)</translation>
    </message>
    <message>
        <source>tr_stk500v2_enterprogmode</source>
        <translation>書き込みモード開始(Enter Programming Mode)</translation>
    </message>
    <message>
        <source>tr_stk500v2_leaveprogmode</source>
        <translation>書き込みモード終了(Leave Programming Mode)</translation>
    </message>
    <message>
        <source>tr_stk500v2_chiperase</source>
        <translation>チップ消去(Chip Erase)</translation>
    </message>
    <message>
        <source>tr_stk500v2_programflash</source>
        <translation>フラッシュ書き込み(Program Flash)</translation>
    </message>
    <message>
        <source>tr_stk500v2_readflash</source>
        <translation>フラッシュ読み出し(Read Flash)</translation>
    </message>
    <message>
        <source>tr_stk500v2_programeeprom</source>
        <translation>EEPROM書き込み(Program EEPROM)</translation>
    </message>
    <message>
        <source>tr_stk500v2_readeeprom</source>
        <translation>EEPROM読み出し(Read EEPROM)</translation>
    </message>
    <message>
        <source>tr_stk500v2_programfuse</source>
        <translation>ヒューズ書き込み(Program Fuse)</translation>
    </message>
    <message>
        <source>tr_stk500v2_readfuse</source>
        <translation>ヒューズ読み出し(Read Fuse)</translation>
    </message>
    <message>
        <source>tr_stk500v2_programlock</source>
        <translation>ロックビット書き込み(Program Lock)</translation>
    </message>
    <message>
        <source>tr_stk500v2_readlock</source>
        <translation>ロックビット読み出し(Read Lock)</translation>
    </message>
    <message>
        <source>tr_stk500v2_readsignature</source>
        <translation>シグネチャ読み出し(Read Signature)</translation>
    </message>
    <message>
        <source>tr_stk500v2_readosccal</source>
        <translation>校正値読み出し(Read Calibration)</translation>
    </message>
    <message>
        <source>tr_stk500v2_spimulti</source>
        <translation>SPI命令(SPI Multi)</translation>
    </message>
    <message>
        <source>tr_err_stk500v2_status</source>
        <translation>STK500 v2の%1が失敗しました(ステータス %2)</translation>
    </message>
    <message>
        <source>tr_err_stk500v2_answer</source>
        <translation>STK500 v2の%1への応答が不正です(%2)</translation>
    </message>
    <message>
        <source>tr_err_stk500v2_noanswer</source>
        <translation>STK500 v2の%1に応答がありません</translation>
    </message>
    <message>
        <source>tr_err_stk500v2_noloader</source>
        <translation>Megaのブートローダーから応答がありません(ボードのリセットの配線、ボーレート115200は正しいですか？)</translation>
    </message>
    <message>
        <source>tr_err_stk500v2_noprogrammer</source>
        <translation>STK500 v2ライターから応答がありません(このポートにつながっていますか、ボーレートは正しいですか？)</translation>
    </message>
    <message>
        <source>tr_err_stk500v2_loaderrefuses</source>
        <translation>MegaのブートローダーはISP命令を扱えないため、ヒューズやロックビットの書き込み、チップ消去はできません</translation>
    </message>
    <message>
        <source>tr_err_stk500v2_pastapplication</source>
        <translation>イメージが%2まであり、ブートローダーのアプリケーション領域の終わり%1を越えています(その上のブート領域は保護されています)</translation>
    </message>
    <message>
        <source>tr_err_stk500v2_bootsection</source>
        <translation>ブートローダーは自身のブート領域には書き込めません</translation>
    </message>
    <message>
        <source>tr_err_stk500v2_pageagain</source>
        <translation>ブートローダーはリセット後、アプリケーションを先頭から1ページずつ1度だけ書き込みます。再度書き込む前にボードをリセットしてください(ポートを開き直す)</translation>
    </message>
    <message>
        <source>tr_err_stk500v2_notprogramming</source>
        <translation>STK500 v2のボードが書き込みモードではありません</translation>
    </message>
    <message>
        <source>tr_stk500v2_getparameter</source>
        <translation>パラメーター読み出し(Get Parameter)</translation>
    </message>
    <message>
        <source>tr_err_stk500v2_isbootloader</source>
        <translation>このボードはArduino Megaのブートローダーとして応答しています。--variant bootloader(設定ではブートローダー)を使ってください</translation>
    </message>
</context>
</TS>
