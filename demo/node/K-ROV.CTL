; K-ROV.CTL of the demo node 2:5020/100, a sample to start from.
;
; One setting per line: keyword, blank (or "="), value. Keywords in any
; letter case. A ";" starts a comment anywhere on a line. Settings that
; are commented out show their default and an example value.
;
; The sample node lives in /fido/k-rov/, with K-Rov installed (or linked)
; there as /fido/k-rov/k-rov: K-Rov finds this file, K-ROV.TBL and its
; other own files in the directory it is started from. `make demo` copies
; the node to a temporary directory and puts that in place of /fido/k-rov.
; %NAME% in a value is the environment variable NAME.

; ---- Addresses ------------------------------------------------------------
ADDRESS         2:5020/100              ; the main address (default 9999:9999/9999.9999)
AKA             2:5020/100.1            ; further own addresses, up to 100

; ---- Directories (a "/" is added at the end when missing) -----------------
INBOUND         /fido/k-rov/INBOUND/    ; where the mailer leaves files and TICs
OutBOUND        /fido/k-rov/OUTBOUND/   ; TICs for the downlinks (default OUTBOUND/ here)
BinkOutBOUND    /fido/k-rov/BINKOUT/    ; the mailer's BinkleyTerm-style outbound
MAIL_IN         /fido/k-rov/NETMAIL/IN/ ; requests to the robot (*.MSG)
MAIL_OUT        /fido/k-rov/NETMAIL/OUT/ ; K-Rov's netmail, written as N.msg
;FlagsDir       /fido/flags/            ; busy flags of +X downlinks (default none)
;FileBoxes      /fido/boxes/            ; root of the file boxes (default: here)
;CreatePath     /fido/files/new/        ; new areas (default: here); also CreatPath
;SwapPath       /tmp/                   ; accepted, not used (default: here)

; ---- Files (a name without "/" is a file in this directory) ---------------
LogName         K-ROV.LOG               ; the log (default: none, console only)
;Security       PASSWORD.LST            ; passwords for Node lines with password "*"
;FlagRescanNetmail /fido/flags/netmail.now ; made when a run wrote netmail
;DefaultNotifyFile NEWFILES.TXT         ; Notify file of new areas (default none)

; ---- Behaviour --------------------------------------------------------------
KillDupFiles    Yes                     ; delete received dupes (default No)
;KillDupTics    Yes                     ; delete dupes' TICs, else BADTICS (default No)
;KillMsg        No                      ; keep handled requests, marked (default Yes)
WaitPrompt      0                       ; seconds a -Put question waits (default 7)
;TakeSentMsg    Yes                     ; robot reads requests marked Sent too, as
                                        ; crashmail tosses them in (default No)
;CheckCrc       Yes                     ; refuse a whole file whose CRC differs from
                                        ; its TIC's: TIC to BADTICS (default No)
;TICExtension   .tic                    ; extension of TIC files (default .TIC)
DefaultExclude  *.BAK                   ; never part of any area (default none)
;TossArc        zip                     ; accepted, not used
;ScanArc        zip                     ; accepted, not used

; ---- File lists (kept only when both are set) -------------------------------
FileList        FILES.BBS               ; list in each area directory (default none)
FileListFormat  ~12N ~08S ~D            ; name in 12, size in 8 columns, description
;FilelistComments -!                    ; comment characters; ";" always added (default ;*)

; ---- File manager robot ------------------------------------------------------
;Alias          FileFix                 ; further robot names, up to 16 (K-Rov always)
;IgnoreMsgFrom  Allfix                  ; senders left alone, up to 16
Moderators      2:5020/1                ; may act for others (%M) and ask for the table (%T)

; ---- New areas (for senders with +A) ------------------------------------------
;CreateGroup    A                       ; Group of new areas (default empty); also CreatGroup
;DefaultFlags   +T +D +C +S +Y          ; Flags of new areas (default +T +D +C +S)
;DefaultDownlink 2:5020/2               ; Downlinks of new areas (default none)
;NewAreaNotify  2:5020/100 /fido/k-rov/NEWAREAS.TXT ; told of new areas, by nanotify.tpl

; ---- Linked systems ------------------------------------------------------------
; Node <address> <password> <groups> [flags]; Passive: the same, gets nothing.
; The password is checked on TICs and requests and written into the TICs
; the node gets. Groups are letters (AB), or names with commas (FILES,BBS);
; "*" stands for DefaultGroups, which must come before the Node lines.
; Flags: +I flow files (+H hold: .HLO; -D: .FLO; default .DLO), +B file
; box, +X TOBESENT.$$$, none of them: file-attach netmail; +A may create
; areas; +E may replace files. K-ROV.TBL's Flags apply after these.
DefaultGroups   AB
Node  2:5020/1     UPLINK    *    +A +E +I   ; the hub the demo's files come from
Node  2:5020/2     SECRET    AB   +I         ; a BBS: .DLO flow files
Node  2:5020/3     POINTS    A    +I +H      ; a point feed: .HLO, it polls for them
;Passive 2:5020/4  HOLIDAY   A               ; linked, but gets nothing for now
