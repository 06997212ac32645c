Area ~E, file ~N (~G bytes)
From ~U origin ~S, ~A on ~D ~T
~V ~X~a~~ ~C ~L ~O ~R
~IINC.TXT
~IMISSING 
ç end ~