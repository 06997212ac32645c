; small node
ADDRESS 2:5020/100
AKA 2:5020/100.1 1:1/1 *
INBOUND %TEMP%/in
OutBOUND out
LogName k-rov.log
Node 2:5020/1 SECRET ABC* +P -H
Node 2:5020/2 * a,b,c
Passive 2:5020/* PW A
Alias FileFix
IgnoreMsgFrom Areafix
KillDupFiles Yes
WaitPrompt -12
TossArc aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa
DefaultDownlinkFlags +D
FilelistComments #|
Moderators 2:5020/1
